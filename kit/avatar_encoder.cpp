// The AVATAR encoder: ^V codes for colour and the cursor, FF to clear.
#include "kit/avatar_encoder.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/encoder.h"
#include "kit/kit_constants.h"

namespace kit {
namespace {

constexpr char kFormFeed = 12;
constexpr char kSetAttribute = 1;
constexpr char kBlinkOn = 2;
constexpr char kGoToXY = 8;

constexpr DisplayVariant kVariants[] = {
    {".AVT", Interpreter::Avatar}, {".ASC", Interpreter::None}, {".MSG", Interpreter::None}};

class AvatarCodes final : public Encoder {
 public:
  // The attribute without its blink bit, then blink as a code of its own.
  Codes Colour(std::uint8_t colour, const ColourBefore&) const override {
    const SplitColour split = SplitBlink(colour);
    Codes codes;
    codes.bytes += kAvatarLeadIn;
    codes.bytes += kSetAttribute;
    codes.bytes += static_cast<char>(split.colour);
    if (split.blink) {
      codes.bytes += kAvatarLeadIn;
      codes.bytes += kBlinkOn;
    }
    return codes;
  }
  Text Clear() const override { return Text(std::string_view(&kFormFeed, 1)); }
  // Row before column, as AVATAR orders them.
  Codes CursorTo(std::uint8_t column, std::uint8_t row) const override {
    Codes codes;
    codes.bytes += kAvatarLeadIn;
    codes.bytes += kGoToXY;
    codes.bytes += static_cast<char>(row);
    codes.bytes += static_cast<char>(column);
    return codes;
  }
  std::string_view Tag() const override { return "Avt0"; }
  std::span<const DisplayVariant> DisplayVariants() const override { return kVariants; }
  Fit Takes(Interpreter interpreter) const override {
    return interpreter == Interpreter::Avatar ? Fit::Fits : Fit::NotInThisMode;
  }
  bool NamesPlaceAfterWrap() const override { return false; }
};

}  // namespace

const Encoder& AvatarEncoder() {
  static const AvatarCodes encoder;
  return encoder;
}

}  // namespace kit
