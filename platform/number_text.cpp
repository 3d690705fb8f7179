// Whole numbers in text.
#include "platform/number_text.h"

#include <cstddef>
#include <limits>

namespace platform {
namespace {

// Takes either letter case; -1 marks a byte that is no hex digit, since 0 is a valid value.
int HexDigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

}  // namespace

std::int32_t LongFromText(std::string_view view) {
  std::size_t i = 0;
  while (i < view.size() && view[i] == ' ') ++i;
  bool negative = false;
  // One sign at most: in "+-5" the second sign reaches the digit loop and the result is 0.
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
      // Tested after each digit, so the 64-bit pattern cannot overflow however long the text;
      // leading zeros do no harm.
      if (pattern > std::numeric_limits<std::uint32_t>::max()) return 0;
    }
    // The digits are a 32-bit pattern: eight F's read as -1.
    const auto bits = static_cast<std::uint32_t>(pattern);
    // Negating while unsigned wraps instead of overflowing: "-$1" becomes 0xFFFFFFFF, read as -1.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (i == view.size()) return 0;
  std::int64_t magnitude = 0;
  // The negative side reaches one further: "-2147483648" is read, "2147483648" gives 0. Its
  // magnitude needs 64 bits.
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

}  // namespace platform
