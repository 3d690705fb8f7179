// Texts from a BBS's store, brought to the CP437 the list shows.
#pragma once

#include <string_view>

#include "platform/pascal_text.h"

namespace bbs {

// UTF-8 to CP437: a character code page 437 lacks, or a byte that is not UTF-8,
// becomes '?'. Control bytes stay (the list shows them harmlessly itself).
platform::Text Utf8ToCp437(std::string_view utf8);
// Every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);

}  // namespace bbs
