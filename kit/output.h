// The output channel to both sides of the session.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

using platform::Text;

void SendText(const Text& text);
void SendLine(const Text& text, std::int16_t count);
void SendRemoteOnly(const Text& text, std::int16_t count);
void ClearScreen();
void MoveCursor(std::uint8_t column, std::uint8_t row);
void MoveCursorBy(std::uint8_t count, char direction);

}  // namespace kit
