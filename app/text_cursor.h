// The application's text and cursor helpers: padding, centring, numbers, cursor shape, file test.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace app {

using platform::Text;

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
