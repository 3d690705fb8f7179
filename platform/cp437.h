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
// The small and the capital form of a letter of a name: A-Z, and the accented
// letters code page 437 has in both cases (Ç Ü É Æ Å Ä Ö Ñ); every other byte,
// the accented letters without a capital there (á, ÿ, ...) among them, is kept.
char Cp437ToLower(char byte);
char Cp437ToUpper(char byte);
// Appends the UTF-8 encoding of a character.
void AppendUtf8(std::string& out, char32_t character);

}  // namespace platform
