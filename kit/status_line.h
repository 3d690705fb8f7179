// The status line and the session guard every kit operation runs first.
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

}  // namespace kit
