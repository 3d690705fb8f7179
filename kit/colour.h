// Colour selection on both sides of the session.
#pragma once

#include <cstdint>

namespace kit {

// A colour byte (background * 16 + foreground, + 128 for blink) for the console and,
// as an ANSI or AVATAR code, the caller. Plain mode: DoorError 10, nothing changes;
// DoorError 1 before the session is open.
void SetColour(std::uint8_t colour);
// Background 0-7 under the current foreground and blink, through SetColour; 8 or more
// runs into the blink bit (the byte is taken mod 256).
void SetBackground(std::uint8_t background);

}  // namespace kit
