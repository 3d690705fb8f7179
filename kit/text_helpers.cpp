// The kit's text and number helpers.
#include "kit/text_helpers.h"

#include <cstdint>
#include <string_view>

#include "platform/cp437.h"
#include "platform/number_text.h"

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

std::int32_t TextToLong(const Text& text) { return platform::LongFromText(text.View()); }

Text TwoDigits(std::int32_t value) {
  const Text digits = LongToText(value);
  if (digits.Length() == 1) return Text("0") + digits;
  return digits;
}

}  // namespace kit
