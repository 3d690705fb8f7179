// DOOR32.SYS's lines as the parser reports them, and as read from files with every line end.
#include "platform/door32_sys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Each row hands the parser ready-split lines and gives the numbers it must find. The rows pin the
// layout by index from 0: Comm at 0, CommHandle at 1, BaudRate at 2, MinutesLeft at 8, Emulation
// at 9 and Node at 10. A field that is not wholly a number apart from blanks reads 0, so "5x"
// gives 0 and not 5.
TEST(Door32SysTest, LinesReadAsWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Door32Sys expected;
  };
  // The names are left out here because the loop compares them with the row's own lines.
  const auto values = [](std::int32_t comm, std::int32_t handle, std::int32_t rate, std::int32_t minutes,
                         std::int32_t emulation, std::int32_t node) {
    Door32Sys v;
    v.Comm = comm;
    v.CommHandle = handle;
    v.BaudRate = rate;
    v.MinutesLeft = minutes;
    v.Emulation = emulation;
    v.Node = node;
    return v;
  };
  const Case kCases[] = {
      {"telnet", {"2", "5", "38400", "Mystic BBS v1.12", "7", "John Smith", "Johnny", "20", "45", "1", "2"},
       values(2, 5, 38400, 45, 1, 2)},
      {"spaces around numbers", {" 2 ", "\t12", "115200 ", "", "", "", "", "", " 30", "1 ", "11"},
       values(2, 12, 115200, 30, 1, 11)},
      {"not numbers read 0", {"two", "5x", "-", "", "", "", "", "", "1e3", "ANSI", "2.0"}, values(0, 0, 0, 0, 0, 0)},
      {"short file", {"0", "0"}, values(0, 0, 0, 0, 0, 0)},
      {"negative minutes", {"1", "1", "2400", "", "", "", "", "", "-5", "0", "1"}, values(1, 1, 2400, -5, 0, 1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Text> lines(c.lines.begin(), c.lines.end());
    const Door32Sys got = ParseDoor32Sys(lines);
    EXPECT_EQ(got.Comm, c.expected.Comm);
    EXPECT_EQ(got.CommHandle, c.expected.CommHandle);
    EXPECT_EQ(got.BaudRate, c.expected.BaudRate);
    EXPECT_EQ(got.MinutesLeft, c.expected.MinutesLeft);
    EXPECT_EQ(got.Emulation, c.expected.Emulation);
    EXPECT_EQ(got.Node, c.expected.Node);
    // The names are at indexes 5 and 6, so a row needs seven lines before they can be looked up;
    // "short file" has two.
    if (c.lines.size() >= 7) {
      EXPECT_EQ(got.RealName.View(), c.lines[5]);
      EXPECT_EQ(got.Handle.View(), c.lines[6]);
    }
  }
}

TEST(Door32SysTest, FileWithEachLineEndAndCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t node;
  };
  // In the Ctrl-Z row the tenth line is "1", cut off by the byte, so Emulation still reads 1. The
  // "9" behind it is not seen and Node stays 0. The literal is split there because "\x1a9" would
  // be read as one longer hex escape.
  const Case kCases[] = {
      {"CR LF", "2\r\n5\r\n38400\r\nBBS\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n60\r\n1\r\n4\r\n", 4},
      {"LF only", "2\n5\n38400\nBBS\n1\nAda Lovelace\nAda\n10\n60\n1\n4\n", 4},
      {"Ctrl-Z ends the text", "2\r\n5\r\n38400\r\nBBS\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n60\r\n1\x1a" "9\r\n", 0},
      {"no line end at the end", "2\n5\n38400\nBBS\n1\nAda Lovelace\nAda\n10\n60\n1\n4", 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    dir.Write("door32.sys", c.bytes);
    Door32Sys got;
    ASSERT_EQ(ReadDoor32Sys((dir.Path() / "door32.sys").string(), got), DosError::Ok);
    EXPECT_EQ(got.Comm, 2);
    EXPECT_EQ(got.CommHandle, 5);
    EXPECT_EQ(got.RealName.View(), "Ada Lovelace");
    EXPECT_EQ(got.MinutesLeft, 60);
    EXPECT_EQ(got.Emulation, 1);
    EXPECT_EQ(got.Node, c.node);
  }
  // The directory itself is missing, hence PathNotFound and not FileNotFound.
  Door32Sys untouched;
  EXPECT_EQ(ReadDoor32Sys("/nonexistent/DOOR32.SYS", untouched), DosError::PathNotFound);
}

}  // namespace
}  // namespace platform
