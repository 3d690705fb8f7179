#pragma once

#include <cstdint>

namespace kit {

// The longest a time-slice release lets an idle door sleep before it looks at
// the keyboard and the caller's line again.
inline constexpr std::uint32_t kTimeSliceMilliseconds = 50;

// Colour of a blanked status row: light grey on black.
inline constexpr std::uint8_t kBlankRowColour = 0x07;

}  // namespace kit
