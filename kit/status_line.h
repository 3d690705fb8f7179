// The status line, its clocks, and the session guard every kit operation runs first.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

// The guard every output and input operation runs first: DoorError 1 while the
// session is not open, else 0; redraws the status line when StatusRow changed.
void CheckSession();
// Sets the text window for StatusRow, blanks the row drawn before, draws the bar.
void DrawStatusLine();
// Writes the text straight into screen memory from column, row (1-based); it runs
// on into the next row past column 80; cells off the 80x25 screen are not written.
void PutScreenText(std::uint8_t column, std::uint8_t row, const platform::Text& text,
                   std::uint8_t colour);
// The idle clock from column 65 of the status row: in IdleWarningColour within the
// warning zone, else in IdleColour and 0:00 up to 15 seconds. Cut at the row's end;
// nothing without a status row.
void DrawIdleClock(std::int32_t idle_seconds, bool warning);
// The time-left clock, six wide from column 74: in TimeLeftColour, or for 0 or less the
// overrun after a "-" in TimeOverColour. Cut at the row's end; nothing without a status row.
void DrawTimeLeftClock(std::int32_t seconds_left);

}  // namespace kit
