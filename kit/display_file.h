// Display files: showing a text, ANSI or AVATAR file to both sides.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

void ShowDisplayFile(const platform::Text& name);
void ShowFile(const platform::Text& name, std::uint8_t kind);

}  // namespace kit
