// Sending ANSI and AVATAR text: raw to the caller, interpreted on the local console.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

// Raw to the caller, interpreted on the local console; Ansi and Avatar mode only.
// Then `count` line ends on both sides. Outside Ansi mode: DoorError 10, nothing is
// sent; DoorError 1 before the session is open.
void SendAnsi(const platform::Text& text, std::int16_t count);
// The same for Avatar mode and AVATAR codes.
void SendAvatar(const platform::Text& text, std::int16_t count);

}  // namespace kit
