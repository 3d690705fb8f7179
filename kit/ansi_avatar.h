// Sending ANSI and AVATAR text: raw to the caller, interpreted on the local console.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

// Raw to the caller, interpreted on the local console; Ansi and Avatar mode only.
void SendAnsi(const platform::Text& text, std::int16_t count);
void SendAvatar(const platform::Text& text, std::int16_t count);

}  // namespace kit
