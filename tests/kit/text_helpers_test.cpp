// Tests of the kit's text and number helpers.
#include "kit/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kit {
namespace {

// Runs the text and number helpers over tables of cases and compares each result with the expected
// text or number. The helpers take and return Text, whose results stop at 255 characters, so
// several cases look at what happens at that length. The others cover counts and widths below
// zero, the ends of the 32-bit range and characters of code page 437. No state is shared, so the
// tests can run in any order.
TEST(TextHelpersTest, ReplicateRepeatsAndStopsAt255) {
  struct Case {
    std::int16_t count;
    const char* text;
    std::string expected;
  };
  const Case kCases[] = {
      {3, "ab", "ababab"},
      {0, "ab", ""},
      {-3, "ab", ""},
      {1, "", ""},
      {32767, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.count) + " x '" + c.text + "'");
    EXPECT_EQ(Replicate(c.count, Text(c.text)).String(), c.expected);
  }

  // The full result would have 400 characters. The cut at 255 falls inside a pair: index 254 is
  // even and so holds an 'a'.
  const Text long_result = Replicate(200, Text("ab"));
  ASSERT_EQ(long_result.Length(), 255);
  EXPECT_EQ(long_result[254], 'a');
  EXPECT_EQ(long_result[253], 'b');
  EXPECT_EQ(Replicate(32767, Text("x")).Length(), 255);
}

TEST(TextHelpersTest, PadRightFillsWithSpacesAndNeverShortens) {
  struct Case {
    const char* text;
    std::int16_t width;
    std::string expected;
  };
  // For the lowest width the shortfall is -32768 - 3 = -32771, which wraps to 32765 in 16 bits and
  // would fill the text with blanks.
  const Case kCases[] = {
      {"abc", 5, "abc  "},
      {"abcdef", 3, "abcdef"},
      {"abc", 3, "abc"},
      {"abc", -10, "abc"},
      {"", 2, "  "},
      // The shortfall must not wrap round to a large positive width.
      {"abc", std::numeric_limits<std::int16_t>::min(), "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.width));
    EXPECT_EQ(PadRight(Text(c.text), c.width).String(), c.expected);
  }
  EXPECT_EQ(PadRight(Text("abc"), 1000).Length(), 255);
}

TEST(TextHelpersTest, CaseChangesTouchOnlyAsciiLetters) {
  // The characters @ [ ` { stand just outside the ASCII letter ranges and catch a bound that is
  // off by one. The bytes 0x81 and 0xA4 are letters in code page 437, but only ProperName changes
  // such letters.
  const Text mixed("aZ09 {}@[`~\x81\xA4\x7F");
  EXPECT_EQ(UpperText(mixed).String(), "AZ09 {}@[`~\x81\xA4\x7F");
  EXPECT_EQ(LowerText(mixed).String(), "az09 {}@[`~\x81\xA4\x7F");
  EXPECT_EQ(UpperText(Text("")).String(), "");
}

TEST(TextHelpersTest, ProperNameCapitalisesAfterSeparatorsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A letter is raised at the start or after a separator, and lowered elsewhere. Blank,
  // apostrophe, hyphen and marks such as : @ [ | and / separate; a digit, ~, tab, 0x7F and an
  // accented letter do not. Some literals are split because a hex escape would otherwise swallow a
  // following letter such as b or E.
  const Case kCases[] = {
      {"JOHN o'REILLY-SMITH", "John O'Reilly-Smith"},
      {"3rd street", "3rd Street"},
      {"joe~bob", "Joe~bob"},
      {"tab\tname", "Tab\tname"},
      {"x\x82y", "X\x82y"},
      {"a:b@c[d`e{f|g}h/i", "A:B@C[D`E{F|G}H/I"},
      {"a\x7F" "b", "A\x7F" "b"},
      {"9lives", "9lives"},
      {"", ""},
      {"  two  spaces", "  Two  Spaces"},
      // Code page 437: FRAN\x80OIS M\x9ALLER is FRANÇOIS MÜLLER.
      {"FRAN\x80OIS M\x9ALLER", "Fran\x87ois M\x81ller"},
      {"\x90MILE \x8FSA \x8E\x92R\x99 NU\xA5" "EZ", "\x90mile \x8Fsa \x8E\x91r\x94 Nu\xA4" "ez"},
      {"\x87" "a \x81" "ber \x82t\x82 \x84 \x86 \x91 \x94 \xA4",
       "\x80" "a \x9A" "ber \x90t\x82 \x8E \x8F \x92 \x99 \xA5"},
      {"\xA0LVARO \x98", "\xA0lvaro \x98"},  // á and ÿ have no capital in code page 437
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProperName(Text(c.text)).String(), c.expected);
  }
}

TEST(TextHelpersTest, LongToTextWritesPlainDecimal) {
  struct Case {
    std::int32_t value;
    const char* expected;
  };
  // The lowest value has no positive counterpart in 32 bits, so its digits cannot come from simply
  // negating it.
  const Case kCases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {2400, "2400"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(LongToText(c.value).String(), c.expected);
  }
}

TEST(TextHelpersTest, TextToLongReadsWholeTextOrGivesZero) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Leading blanks are skipped, but a tab or a trailing blank spoils the whole text. Hex digits
  // after $ fill a 32-bit pattern, so $FFFFFFFF is -1, while a decimal beyond the signed range
  // gives 0. The limit is on the value, not the length: 22 digits with leading zeros still read as
  // 42. A result of 0 can therefore mean either zero or unreadable text.
  const Case kCases[] = {
      {"   42", 42},
      {"42 ", 0},
      {"", 0},
      {"   ", 0},
      {"-7", -7},
      {"+7", 7},
      {"$1f", 31},
      {"$1F", 31},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"$100000000", 0},
      {"$", 0},
      {"$1g", 0},
      {"12a", 0},
      {"-", 0},
      {"+", 0},
      {"--7", 0},
      {"\t7", 0},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"2147483648", 0},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", 0},
      {"99999999999999999999999", 0},
      {"0000000000000000000042", 42},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(TextToLong(Text(c.text)), c.expected);
  }
}

TEST(TextHelpersTest, TwoDigitsPadsOnlySingleCharacters) {
  struct Case {
    std::int32_t value;
    const char* expected;
  };
  // The length in characters decides, not the size of the number: "-5" already has two and gets no
  // zero.
  const Case kCases[] = {
      {5, "05"}, {0, "00"}, {12, "12"}, {123, "123"}, {-5, "-5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TwoDigits(c.value).String(), c.expected);
  }
}

}  // namespace
}  // namespace kit
