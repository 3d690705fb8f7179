// The kit's text and number helpers.
#include "kit/text_helpers.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/cp437.h"

namespace kit {
namespace {

char UpperChar(char character) {
  return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

char LowerChar(char character) {
  return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

char NameUpperChar(char character) { return platform::Cp437ToUpper(character); }
char NameLowerChar(char character) { return platform::Cp437ToLower(character); }

// Space and the ASCII punctuation, except the tilde: a letter after one of
// these starts a new word of a name.
bool IsWordSeparator(char character) {
  const auto code = static_cast<std::uint8_t>(character);
  return (code >= 32 && code <= 47) || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) ||
         (code >= 123 && code <= 125);
}

int HexDigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

}  // namespace

Text Replicate(std::int16_t count, const Text& text) {
  Text result;
  // An empty text would never fill the result; stop once nothing more fits.
  for (std::int16_t i = 0; i < count && result.Length() < Text::kCapacity && !text.Empty(); ++i) {
    result.Append(text);
  }
  return result;
}

Text PadRight(const Text& text, std::int16_t width) {
  // Compared before subtracting: a width near the 16-bit minimum would wrap the
  // shortfall round to a large count.
  if (width <= text.Length()) return text;
  return text + Replicate(static_cast<std::int16_t>(width - text.Length()), Text(" "));
}

Text UpperText(const Text& text) {
  Text result = text;
  for (std::size_t i = 0; i < result.Length(); ++i) result[i] = UpperChar(result[i]);
  return result;
}

Text LowerText(const Text& text) {
  Text result = text;
  for (std::size_t i = 0; i < result.Length(); ++i) result[i] = LowerChar(result[i]);
  return result;
}

Text ProperName(const Text& text) {
  Text result = text;
  bool capitalise_next = true;
  for (std::size_t i = 0; i < result.Length(); ++i) {
    result[i] = capitalise_next ? NameUpperChar(result[i]) : NameLowerChar(result[i]);
    capitalise_next = IsWordSeparator(result[i]);
  }
  return result;
}

Text UpperName(const Text& text) {
  Text result = text;
  for (std::size_t i = 0; i < result.Length(); ++i) result[i] = NameUpperChar(result[i]);
  return result;
}

Text LongToText(std::int32_t value) {
  // Built from the unsigned magnitude so that the smallest value has a positive twin.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  char digits[11];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text result;
  if (value < 0) result.Append('-');
  while (count > 0) result.Append(digits[--count]);
  return result;
}

std::int32_t TextToLong(const Text& text) {
  const std::string_view view = text.View();
  std::size_t i = 0;
  while (i < view.size() && view[i] == ' ') ++i;
  bool negative = false;
  if (i < view.size() && (view[i] == '+' || view[i] == '-')) {
    negative = view[i] == '-';
    ++i;
  }
  if (i < view.size() && view[i] == '$') {
    ++i;
    if (i == view.size()) return 0;
    std::uint64_t pattern = 0;
    for (; i < view.size(); ++i) {
      const int digit = HexDigitValue(view[i]);
      if (digit < 0) return 0;
      pattern = pattern * 16 + static_cast<std::uint64_t>(digit);
      if (pattern > std::numeric_limits<std::uint32_t>::max()) return 0;
    }
    // The digits are a 32-bit pattern: eight F's read as -1.
    const auto bits = static_cast<std::uint32_t>(pattern);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (i == view.size()) return 0;
  std::int64_t magnitude = 0;
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  for (; i < view.size(); ++i) {
    if (view[i] < '0' || view[i] > '9') return 0;
    magnitude = magnitude * 10 + (view[i] - '0');
    if (magnitude > limit) return 0;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

Text TwoDigits(std::int32_t value) {
  const Text digits = LongToText(value);
  if (digits.Length() == 1) return Text("0") + digits;
  return digits;
}

}  // namespace kit
