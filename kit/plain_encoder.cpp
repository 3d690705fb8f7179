// The plain encoder: a terminal without colour or cursor codes.
#include "kit/plain_encoder.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/encoder.h"

namespace kit {
namespace {

// Serves sessions whose terminal takes no colour or cursor codes. Clearing is the one operation
// with a code, a single form feed; colour and cursor requests answer NotInThisMode, which Proceeds
// turns into DoorError 10.
constexpr char kFormFeed = 12;

constexpr DisplayVariant kVariants[] = {{".ASC", Interpreter::None}, {".MSG", Interpreter::None}};

class PlainCodes final : public Encoder {
 public:
  Codes Colour(std::uint8_t, const ColourBefore&) const override { return {Fit::NotInThisMode, {}}; }
  // The length is given because the single character has no terminating zero.
  Text Clear() const override { return Text(std::string_view(&kFormFeed, 1)); }
  Codes CursorTo(std::uint8_t, std::uint8_t) const override { return {Fit::NotInThisMode, {}}; }
  std::string_view Tag() const override { return "Mono"; }
  std::span<const DisplayVariant> DisplayVariants() const override { return kVariants; }
  Fit Takes(Interpreter) const override { return Fit::NotInThisMode; }
  bool NamesPlaceAfterWrap() const override { return false; }
};

}  // namespace

// Built on the first call and kept until the process ends, so the reference can be held.
const Encoder& PlainEncoder() {
  static const PlainCodes encoder;
  return encoder;
}

}  // namespace kit
