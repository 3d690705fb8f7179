// Code page 437: glyphs and their Unicode code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The glyph of a CP437 byte as the PC screen shows it (0 shows as a space,
// 1-31 and 127 as their pictures: smileys, arrows, the house).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The CP437 byte for a Unicode character, when code page 437 has it. Characters
// below 128 map to themselves.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);
// Appends the UTF-8 encoding of a character.
void AppendUtf8(std::string& out, char32_t character);

}  // namespace platform
