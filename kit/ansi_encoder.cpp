// The ANSI encoder: ESC [ codes for colour, clearing and the cursor.
#include "kit/ansi_encoder.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/encoder.h"
#include "kit/kit_constants.h"
#include "kit/text_helpers.h"

namespace kit {
namespace {

// PC colour order to ANSI. Light grey names its 37 too: a terminal's default
// foreground after the reset is light grey only on some terminals.
constexpr std::array<std::string_view, 16> kForeground = {
    "0;30;", "0;34;", "0;32;", "0;36;", "0;31;", "0;35;", "0;33;", "0;37;",
    "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;",
};
constexpr std::array<std::string_view, 8> kBackground = {
    "40", "44", "42", "46", "41", "45", "43", "47",
};

constexpr DisplayVariant kVariants[] = {
    {".ANS", Interpreter::Ansi}, {".ASC", Interpreter::None}, {".MSG", Interpreter::None}};

Text Introducer() {
  Text code;
  code += kEscape;
  code += '[';
  return code;
}

class AnsiCodes final : public Encoder {
 public:
  // An unchanged foreground is left out. Blink has no code of its own to end
  // it, so the colour after a blinking one starts with a reset.
  Codes Colour(std::uint8_t colour, const ColourBefore& before) const override {
    PascalText<15> sequence = Introducer();
    if (before.blink_on) sequence += "0;";
    const SplitColour split = SplitBlink(colour);
    const auto foreground = static_cast<std::uint8_t>(split.colour % 16);
    const auto background = static_cast<std::uint8_t>(split.colour / 16);
    if (before.current_foreground != foreground) sequence += kForeground[foreground];
    if (background < kBackground.size()) sequence += kBackground[background];
    if (split.blink) sequence += ";5";
    sequence += "m";
    return {Fit::Fits, sequence};
  }
  // ESC[2J homes the cursor on ANSI.SYS-style terminals but not on the
  // VT100-family terminals callers use today, whose next text would start
  // wherever the cursor stood; the explicit home makes both alike.
  Text Clear() const override { return Introducer() + "2J" + Introducer() + "H"; }
  Codes CursorTo(std::uint8_t column, std::uint8_t row) const override {
    return {Fit::Fits, Introducer() + LongToText(row) + ";" + LongToText(column) + "H"};
  }
  std::string_view Tag() const override { return "Ansi"; }
  std::span<const DisplayVariant> DisplayVariants() const override { return kVariants; }
  Fit Takes(Interpreter interpreter) const override {
    return interpreter == Interpreter::Ansi ? Fit::Fits : Fit::NotInThisMode;
  }
  // VT100-family terminals hold a wrap until the next character, and a wider
  // terminal does not wrap at column 80 at all.
  bool NamesPlaceAfterWrap() const override { return true; }
};

}  // namespace

const Encoder& AnsiEncoder() {
  static const AnsiCodes encoder;
  return encoder;
}

Text AnsiColourInFull(std::uint8_t colour) {
  const SplitColour split = SplitBlink(colour);
  const auto foreground = static_cast<std::uint8_t>(split.colour % 16);
  const auto background = static_cast<std::uint8_t>((split.colour / 16) % 8);
  Text code = Introducer();
  // A dim foreground's code starts with its own reset; a bright one's does not.
  if (foreground >= 8) code += "0;";
  code += kForeground[foreground];
  code += kBackground[background];
  if (split.blink) code += ";5";
  code += "m";
  return code;
}

Text AnsiBackground(std::uint8_t background) {
  return Introducer() + kBackground[background % kBackground.size()] + "m";
}

Text AnsiCursorRight(std::uint8_t count) { return Introducer() + LongToText(count) + "C"; }

Text AnsiCursorLeft(std::uint8_t count) { return Introducer() + LongToText(count) + "D"; }

Text AnsiCursorPositionRequest() { return Introducer() + "6n"; }

}  // namespace kit
