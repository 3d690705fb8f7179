// Values that several kit files share: timings, colours, open mode, code lead-ins.
#pragma once

#include <cstdint>

namespace kit {

// The longest a time-slice release lets an idle door sleep before it looks at
// the keyboard and the caller's line again.
inline constexpr std::uint32_t kTimeSliceMilliseconds = 50;

// Colour of a blanked status row: light grey on black.
inline constexpr std::uint8_t kBlankRowColour = 0x07;

// Colour of the kit's warnings (time running out, carrier lost): light red on black.
inline constexpr std::uint8_t kWarningColour = 12;

// The process-wide open mode for record files once file sharing is found: read
// access, deny-read sharing. Set before the first record file is opened, never restored.
inline constexpr std::uint8_t kSharedRecordOpenMode = 48;

// Lead-in bytes of the ANSI and AVATAR codes the kit writes and recognises.
inline constexpr char kEscape = '\x1b';
inline constexpr char kAvatarLeadIn = '\x16';

}  // namespace kit
