// The output channel to both sides of the session.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/pascal_text.h"

namespace kit {

using platform::Text;

// Each character to the local console (BEL only with LocalBell) and, for a remote
// session with RemoteOutputEnabled, to the FOSSIL port; DoorError 1 before the session is open.
void SendText(const Text& text);
// SendText, then `count` line ends (CR LF) on both sides; a count of 0 or less adds none.
void SendLine(const Text& text, std::int16_t count);
// As SendLine, to the caller only: the local console is not touched.
void SendRemoteOnly(const Text& text, std::int16_t count);
// Clears the console's text window and the caller's screen (FF in Plain and Avatar,
// ESC[2J and home in Ansi); DoorError 1 before the session is open.
void ClearScreen();
// 1-based, relative to the text window, on both sides; a place outside the window moves
// only the caller's cursor. Plain mode: DoorError 10, nothing moves.
void MoveCursor(std::uint8_t column, std::uint8_t row);
// The local cursor only, `count` cells U, D, L or R (either case), held to 1-80 and 1-25;
// a place outside the window, or another letter (DoorError 11), leaves it. Needs no session.
void MoveCursorBy(std::uint8_t count, char direction);
// The same move on the console given, with no session: false, and the cursor
// where it was, for a direction other than U, D, L, R in either case.
bool MoveCursorBy(platform::Console& console, std::uint8_t count, char direction);

}  // namespace kit
