// Code page 437 to Unicode and back.
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace platform {
namespace {

// Converts code page 437 bytes to Unicode and back, encodes Unicode characters as UTF-8 and
// changes letter case within the code page. Two arrays hold the glyphs for bytes below 0x20 and
// from 0x80 up; the bytes between pass through as ASCII except 0x7F. The way back searches a map
// derived from the upper array, while case changes read tables filled at compile time.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by byte - 0x80, so the order is the mapping itself; Reverse derives its codes from the
// same positions.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

const std::unordered_map<char32_t, std::uint8_t>& Reverse() {
  // Built once, on the first call, and shared by later ones. The low glyphs are not entered, so
  // UnicodeToCp437 finds no byte for 0x263A although byte 1 converts to it.
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> map;
    for (std::size_t i = 0; i < kHigh.size(); ++i) map.emplace(kHigh[i], static_cast<std::uint8_t>(0x80 + i));
    // Characters that terminals send for glyphs CP437 shares under another code.
    map.emplace(0x03B2, 0xE1);  // beta, drawn as sharp s
    map.emplace(0x2205, 0xED);  // empty set, drawn as phi
    map.emplace(0x2208, 0xEE);  // element of, drawn as epsilon
    return map;
  }();
  return reverse;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  // Control bytes become their glyphs: 10 gives 0x25D9, not a line feed. A caller that wants the
  // control effect must act on the byte before converting.
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  // Passed through by value, control codes included. 0x7F therefore stays 0x7F, whereas 0x2302,
  // which that byte converts to, has no way back.
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  const auto& reverse = Reverse();
  if (const auto found = reverse.find(character); found != reverse.end()) return found->second;
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // The lead byte takes the top four bits and the next two take six each: 0x2592 becomes E2 96
    // 92.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Each capital of code page 437 that has a small letter of its own, beside it.
struct CasePair {
  std::uint8_t capital;
  std::uint8_t small;
};
// Small letters whose capital the code page lacks are left out, so 0x85 (à) keeps its value in
// both directions.
constexpr CasePair kCasePairs[] = {
    {0x80, 0x87},  // Ç ç
    {0x9A, 0x81},  // Ü ü
    {0x90, 0x82},  // É é
    {0x8E, 0x84},  // Ä ä
    {0x8F, 0x86},  // Å å
    {0x92, 0x91},  // Æ æ
    {0x99, 0x94},  // Ö ö
    {0xA5, 0xA4},  // Ñ ñ
};

struct CaseTables {
  std::array<char, 256> lower{};
  std::array<char, 256> upper{};
};

// The order matters: every byte first maps to itself, then the ASCII letters and the pairs
// overwrite their entries. Without the first loop, digits and punctuation would turn into zero
// bytes.
constexpr CaseTables kCaseTables = [] {
  CaseTables tables;
  for (unsigned code = 0; code < 256; ++code) {
    tables.lower[code] = static_cast<char>(code);
    tables.upper[code] = static_cast<char>(code);
  }
  for (unsigned code = 'A'; code <= 'Z'; ++code) {
    tables.lower[code] = static_cast<char>(code - 'A' + 'a');
    tables.upper[code - 'A' + 'a'] = static_cast<char>(code);
  }
  for (const CasePair& pair : kCasePairs) {
    tables.lower[pair.capital] = static_cast<char>(pair.small);
    tables.upper[pair.small] = static_cast<char>(pair.capital);
  }
  return tables;
}();

}  // namespace

// The cast keeps the index in 0-255: where char is signed, byte 0x80 would otherwise index at
// -128. Here it gives 0x87.
char Cp437ToLower(char byte) { return kCaseTables.lower[static_cast<unsigned char>(byte)]; }
char Cp437ToUpper(char byte) { return kCaseTables.upper[static_cast<unsigned char>(byte)]; }

}  // namespace platform
