// The kit's text and number helpers on 255-character texts.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

using platform::Text;

Text Replicate(std::int16_t count, const Text& text);
Text PadRight(const Text& text, std::int16_t width);
Text UpperText(const Text& text);
Text LowerText(const Text& text);
Text ProperName(const Text& text);
Text LongToText(std::int32_t value);
std::int32_t TextToLong(const Text& text);
Text TwoDigits(std::int32_t value);

}  // namespace kit
