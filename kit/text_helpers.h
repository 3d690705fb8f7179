// The kit's text and number helpers on 255-character texts.
#pragma once

#include <cstdint>

#include "platform/pascal_text.h"

namespace kit {

using platform::Text;

// `text` `count` times, cut to 255; empty when count is 0 or less or the text is empty.
Text Replicate(std::int16_t count, const Text& text);
// Spaces on the right up to `width` (at most 255); a text as wide or wider is unchanged.
Text PadRight(const Text& text, std::int16_t width);
// ASCII a-z to A-Z; every other byte unchanged.
Text UpperText(const Text& text);
// ASCII A-Z to a-z; every other byte unchanged.
Text LowerText(const Text& text);
// Lower case with the first letter of each word in upper case, for A-Z and for code
// page 437's letters that have both cases (Ç Ü É Ä Å Æ Ö Ñ); a word starts after a
// space or ASCII punctuation other than the tilde.
Text ProperName(const Text& text);
// Upper case as ProperName knows it (A-Z and code page 437's Ç Ü É Ä Å Æ Ö Ñ): two
// names that differ only in case compare equal after it.
Text UpperName(const Text& text);
// Decimal, a minus sign when negative, no padding; the whole 32-bit range.
Text LongToText(std::int32_t value);
// Decimal after leading spaces and one sign, or a 32-bit hex pattern after '$'; any
// other byte, no digits, or a value outside 32 bits gives 0.
std::int32_t TextToLong(const Text& text);
// LongToText with a leading 0 when that is one digit ("07"); longer texts unchanged.
Text TwoDigits(std::int32_t value);

}  // namespace kit
