// Display files: showing a text, ANSI or AVATAR file to both sides.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

// `name` without its extension, shown as the first variant of the graphics mode that
// opens (.ANS or .AVT first, then .ASC, .MSG); none opens: DoorError 9.
void ShowDisplayFile(const platform::Text& name);
// The file as `kind` 0 plain, 1 ANSI, 2 AVATAR (any other: plain), piece by piece
// through DisplayLineHook; stops once the carrier is lost. Not opened: DoorError 9.
void ShowFile(const platform::Text& name, std::uint8_t kind);

}  // namespace kit
