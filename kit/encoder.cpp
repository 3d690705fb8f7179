// What the encoders share: the blink bit split off a colour byte.
#include "kit/encoder.h"

#include <cstdint>

namespace kit {
namespace {

constexpr std::uint8_t kBlink = 128;

}  // namespace

SplitColour SplitBlink(std::uint8_t colour) {
  if (colour > kBlink) return {static_cast<std::uint8_t>(colour - kBlink), true};
  return {colour, false};
}

}  // namespace kit
