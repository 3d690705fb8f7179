// The application's screen helpers: writing to both sides, padding, centring,
// numbers, the cursor's place and shape, the file test.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace app {

using platform::Text;

// Write wrappers: text on both sides; with one line end; ANSI text with one line end.
void Say(const Text& text);
void SayLine(const Text& text);
void SayAnsi(const Text& text);
// Say for a text that may reach the window's right edge: where the session's
// terminals may wrap elsewhere than the PC (ANSI), the place each wrap there
// leaves the cursor is sent after it, so that the terminal goes on where the PC
// does. A text holding control bytes goes as Say sends it.
void SayInRows(const Text& text);
// The colour, then Say; then SayInRows; then SayInRows and a line end.
void ColourSay(std::uint8_t colour, const Text& text);
void ColourSayInRows(std::uint8_t colour, const Text& text);
void ColourSayLineInRows(std::uint8_t colour, const Text& text);
// Sends where the PC console's wrap, backspaces or line ends have put the
// cursor, for a terminal that may stand elsewhere (ANSI only: the other modes'
// bytes stay as they always were).
void PlaceAfterWrap();

// The mode the video BIOS reports.
std::uint8_t GetVideoMode();
// Turns the hardware cursor off (the cursor-off bit in the start line).
void HideCursor();
// The cursor shape that suits the current video mode: lines 6-7 in the colour
// text modes 0-3, 12-13 in the monochrome mode 7, 1-13 otherwise.
void ShowCursor();

// The text followed by spaces up to `width`; a text as long or longer comes back whole.
Text PadTo(const Text& text, std::int16_t width);
// (width - length) div 2 spaces in front of the text, nothing after it.
Text CentreIn(const Text& text, std::int16_t width);
// The text `count` times, cut to 255; empty when count is below 1.
Text RepeatText(const Text& text, std::int16_t count);
// Decimal, unsigned, no padding.
Text NumberText(std::uint16_t value);
// True when a file of that name opens for reading and closes again; every
// failure, a directory's name and the empty name included, gives false.
bool FileExists(const Text& name);

}  // namespace app
