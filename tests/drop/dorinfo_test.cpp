// DORINFO<x>.DEF's lines as the parser reports them.
#include "drop/dorinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drop {
namespace {

// Checks what ParseDorinfo makes of DORINFO lines, from a default set of twelve that each case
// alters. Lines replaces by position: an entry of "=" keeps the default, anything else, even "",
// overwrites it, and entries left off the end stay as they are. `changed` may hold at most twelve
// entries, since they are written by index. The cut to `count` comes last, so a short file is the
// same text ending early. One test covers the caller's fields, the other the board and sysop
// names.
std::vector<Text> Lines(std::vector<std::string> changed = {}, std::size_t count = kDorinfoLineCount) {
  std::vector<std::string> lines = {"QUORVA TEST BBS", "SYSOP", "PERSON", "COM2", "2400 BAUD", "0",
                                    "JOHN", "SMITH", "SPRINGFIELD", "1", "100", "60"};
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (changed[i] != "=") lines[i] = changed[i];
  }
  lines.resize(count);
  return {lines.begin(), lines.end()};
}

TEST(DorinfoTest, EachFieldFromItsOwnLine) {
  struct Case {
    const char* what;
    std::vector<Text> lines;
    std::int32_t port, rate;
    std::string name;
    std::uint8_t graphics;
    std::int32_t minutes;
  };
  // The default "2400 BAUD" reads 2400 because a space ends the number, while "2400BAUD" and "
  // 2400" read 0. The cut name is 30 letters, a space and "SMIT", 35 in all. Graphics 258 is 256 +
  // 2, so 2 is left. With only three lines, port, rate, name, graphics and minutes have no line to
  // come from and stay 0 or empty.
  const Case kCases[] = {
      {"as written", Lines(), 2, 2400, "JOHN SMITH", 1, 60},
      {"COM10 is port 1: only the fourth character", Lines({"=", "=", "=", "COM10"}), 1, 2400, "JOHN SMITH", 1, 60},
      {"a port line of three characters", Lines({"=", "=", "=", "COM"}), 0, 2400, "JOHN SMITH", 1, 60},
      {"a non-digit port", Lines({"=", "=", "=", "COMX"}), 0, 2400, "JOHN SMITH", 1, 60},
      {"a rate with a leading space", Lines({"=", "=", "=", "=", " 2400"}), 2, 0, "JOHN SMITH", 1, 60},
      {"a rate with letters after it", Lines({"=", "=", "=", "=", "2400BAUD"}), 2, 0, "JOHN SMITH", 1, 60},
      {"rate 0", Lines({"=", "=", "=", "=", "0"}), 2, 0, "JOHN SMITH", 1, 60},
      {"no last name", Lines({"=", "=", "=", "=", "=", "=", "=", ""}), 2, 2400, "JOHN", 1, 60},
      {"a name cut to 35", Lines({"=", "=", "=", "=", "=", "=", std::string(30, 'A'), "SMITH"}), 2, 2400,
       std::string(30, 'A') + " SMIT", 1, 60},
      {"graphics with a trailing space", Lines({"=", "=", "=", "=", "=", "=", "=", "=", "=", "1 "}), 2, 2400,
       "JOHN SMITH", 0, 60},
      {"graphics 3 as read", Lines({"=", "=", "=", "=", "=", "=", "=", "=", "=", "3"}), 2, 2400, "JOHN SMITH", 3, 60},
      {"graphics, low 8 bits", Lines({"=", "=", "=", "=", "=", "=", "=", "=", "=", "258"}), 2, 2400, "JOHN SMITH",
       2, 60},
      {"negative minutes", Lines({"=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "-2"}), 2, 2400,
       "JOHN SMITH", 1, -2},
      {"a short file", Lines({}, 3), 0, 0, "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const DropFile got = ParseDorinfo(c.lines);
    EXPECT_EQ(got.ComPort, c.port);
    EXPECT_EQ(got.BaudRate, c.rate);
    EXPECT_EQ(got.BaudRateOnALine, c.rate) << "a line given changes nothing";
    EXPECT_EQ(got.UserName.View(), c.name);
    EXPECT_TRUE(got.UserAlias.Empty()) << "the alias is the name";
    EXPECT_EQ(got.GraphicsMode, c.graphics);
    EXPECT_EQ(got.MinutesLeft, c.minutes);
  }
}

TEST(DorinfoTest, BoardAndSysopOnceTheFirstThreeLinesAreThere) {
  struct Case {
    const char* what;
    std::vector<Text> lines;
    // nullopt stands for a name the file never gave, which is different from an empty one.
    std::optional<std::string> board, sysop;
  };
  const Case kCases[] = {
      {"all", Lines(), "QUORVA TEST BBS", "SYSOP PERSON"},
      {"no last name", Lines({"=", "=", ""}), "QUORVA TEST BBS", "SYSOP"},
      {"cut short after line 3", Lines({}, 3), "QUORVA TEST BBS", "SYSOP PERSON"},
      {"cut short at line 3", Lines({}, 2), std::nullopt, std::nullopt},
      {"no lines", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const DropFile got = ParseDorinfo(c.lines);
    // Presence is asserted first, so the dereferences below never touch an empty optional.
    ASSERT_EQ(got.BoardName.has_value(), c.board.has_value());
    ASSERT_EQ(got.SysopName.has_value(), c.sysop.has_value());
    if (c.board) {
      EXPECT_EQ(got.BoardName->View(), *c.board);
    }
    if (c.sysop) {
      EXPECT_EQ(got.SysopName->View(), *c.sysop);
    }
  }
}

}  // namespace
}  // namespace drop
