// UTF-8 to CP437 for names and places kept in UTF-8 stores.
#include "bbs/text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace bbs {

namespace {

// The code point of a well-formed UTF-8 sequence at `bytes[at]`, and its length;
// length 0 when the bytes there are no such sequence.
std::pair<char32_t, std::size_t> DecodeOne(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes; anything below it is an overlong form, such as
  // C0 80 for 0.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
    return {0, 0};
  }
  if (at + length > bytes.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
  return {value, length};
}

}  // namespace

// Each pass appends one character, so the text stops at its capacity and the rest of the input is
// dropped.
platform::Text Utf8ToCp437(std::string_view utf8) {
  platform::Text text;
  std::size_t at = 0;
  while (at < utf8.size() && text.Length() < platform::Text::kCapacity) {
    const auto [code_point, length] = DecodeOne(utf8, at);
    if (length == 0) {
      text.Append('?');
      ++at;
      continue;
    }
    at += length;
    if (code_point < 0x80) {
      text.Append(static_cast<char>(code_point));
    } else if (const auto byte = platform::UnicodeToCp437(code_point)) {
      text.Append(static_cast<char>(*byte));
    } else {
      text.Append('?');
    }
  }
  return text;
}

// Empty input counts as UTF-8. DecodeOne's length is at least 1 on success, so the loop always
// advances.
bool IsUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = DecodeOne(bytes, at).second;
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace bbs
