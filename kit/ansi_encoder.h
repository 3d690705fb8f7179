// The ANSI encoder, and ANSI codes for text the door writes in ANSI itself,
// such as built-in art sent with SendAnsi.
#pragma once

#include <cstdint>

#include "kit/encoder.h"
#include "platform/pascal_text.h"

namespace kit {

// The session encoder of ANSI mode.
const Encoder& AnsiEncoder();

// A reset, then the colour's foreground and background in full, so the terminal's own
// defaults never show: ESC[0;1;37;40m for 15. A blink bit adds ;5.
platform::Text AnsiColourInFull(std::uint8_t colour);
// Background 0-7 alone, ESC[4Nm; 8 or more is taken mod 8.
platform::Text AnsiBackground(std::uint8_t background);
// The cursor `count` columns right (ESC[nC) or left (ESC[nD); the terminal stops it at the edge.
platform::Text AnsiCursorRight(std::uint8_t count);
platform::Text AnsiCursorLeft(std::uint8_t count);
// Asks the terminal where its cursor is (ESC[6n); an ANSI terminal answers ESC[row;columnR.
platform::Text AnsiCursorPositionRequest();

}  // namespace kit
