// Choosing the session's encoder, and the encoder of the mode values without codes.
#include "kit/session_encoder.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/ansi_encoder.h"
#include "kit/avatar_encoder.h"
#include "kit/door_session.h"
#include "kit/plain_encoder.h"

namespace kit {
namespace {

// A drop file may name a mode the kit has no codes for; such a session is
// sent no codes, shows no display file and refuses nothing.
class NoModeCodes final : public Encoder {
 public:
  Codes Colour(std::uint8_t, const ColourBefore&) const override { return {Fit::NoMode, {}}; }
  Text Clear() const override { return {}; }
  Codes CursorTo(std::uint8_t, std::uint8_t) const override { return {Fit::NoMode, {}}; }
  std::string_view Tag() const override { return {}; }
  std::span<const DisplayVariant> DisplayVariants() const override { return {}; }
  Fit Takes(Interpreter) const override { return Fit::NoMode; }
  bool NamesPlaceAfterWrap() const override { return false; }
};

}  // namespace

const Encoder& NoModeEncoder() {
  static const NoModeCodes encoder;
  return encoder;
}

const Encoder& EncoderFor(kit::GraphicsMode mode) {
  switch (mode) {
    case GraphicsMode::Plain:
      return PlainEncoder();
    case GraphicsMode::Ansi:
      return AnsiEncoder();
    case GraphicsMode::Avatar:
      return AvatarEncoder();
  }
  return NoModeEncoder();
}

const Encoder& SessionEncoder() { return EncoderFor(DoorSession.GraphicsMode); }

bool ChooseAnsi() {
  const bool changed = DoorSession.GraphicsMode != GraphicsMode::Ansi;
  DoorSession.GraphicsMode = GraphicsMode::Ansi;
  return changed;
}

bool Proceeds(Fit fit) {
  if (fit == Fit::NotInThisMode) DoorSession.DoorError = DoorError::NotInThisMode;
  return fit == Fit::Fits;
}

}  // namespace kit
