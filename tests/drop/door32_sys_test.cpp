// DOOR32.SYS's lines as the parser reports them, and as read from files with every line end.
#include "drop/door32_sys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace drop {
namespace {

// Feeds DOOR32.SYS content to the parser and compares the resulting DropFile field by field. Two
// tests build the lines in memory and call ParseDoor32Sys directly, one for how each value is read
// and one for how comm type and rate together decide the baud rate. The last writes real bytes to
// a temporary directory and goes through ReadDropFile, so line splitting and the Ctrl-Z end are
// covered too. The tests are tables of cases, and SCOPED_TRACE names the failing row.
TEST(Door32SysTest, LinesReadAsWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::int32_t comm, handle, minutes, node;
    std::uint8_t graphics;
  };
  // In the last row 263 is 256 + 7, so the low 8 bits leave 7.
  const Case kCases[] = {
      {"telnet", {"2", "5", "38400", "Mystic BBS v1.12", "7", "John Smith", "Johnny", "20", "45", "1", "2"},
       2, 5, 45, 2, 1},
      {"spaces around numbers", {" 2 ", "\t12", "115200 ", "", "", "", "", "", " 30", "1 ", "11"}, 2, 12, 30, 11, 1},
      {"not numbers read 0", {"two", "5x", "-", "", "", "", "", "", "1e3", "ANSI", "2.0"}, 0, 0, 0, 0, 0},
      {"short file", {"0", "0"}, 0, 0, 0, 0, 0},
      {"negative minutes", {"1", "1", "2400", "", "", "", "", "", "-5", "0", "1"}, 1, 1, -5, 1, 0},
      {"AVATAR", {"2", "5", "1", "", "", "", "", "", "1", "2", "1"}, 2, 5, 1, 1, 2},
      {"RIP as ANSI", {"2", "5", "1", "", "", "", "", "", "1", "3", "1"}, 2, 5, 1, 1, 1},
      {"MaxGraphics as ANSI", {"2", "5", "1", "", "", "", "", "", "1", "4", "1"}, 2, 5, 1, 1, 1},
      {"other modes as read, low 8 bits", {"2", "5", "1", "", "", "", "", "", "1", "263", "1"}, 2, 5, 1, 1, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<Text> lines(c.lines.begin(), c.lines.end());
    const DropFile got = ParseDoor32Sys(lines);
    EXPECT_EQ(got.Comm, c.comm);
    EXPECT_EQ(got.CommHandle, c.handle);
    // The text is kept exactly as written, so "\t12" keeps its tab although the number reads 12.
    // Every row needs at least two lines for this index.
    EXPECT_EQ(got.CommHandleText.View(), c.lines[1]);
    EXPECT_EQ(got.MinutesLeft, c.minutes);
    EXPECT_EQ(got.Node, c.node);
    EXPECT_EQ(got.GraphicsMode, c.graphics);
    EXPECT_EQ(got.ComPort, 1) << "the handle is a socket, not a port: the session goes to COM1";
    EXPECT_FALSE(got.SysopName) << "DOOR32.SYS names no sysop";
    // The short row has two lines, so indexes 3 to 6 exist only behind this check.
    if (c.lines.size() >= 7) {
      EXPECT_EQ(got.BoardName->View(), c.lines[3]);
      EXPECT_EQ(got.UserName.View(), c.lines[5]);
      EXPECT_EQ(got.UserAlias.View(), c.lines[6]);
    }
  }
}

TEST(Door32SysTest, LocalUnlessALineIsGiven) {
  struct Case {
    const char* what;
    std::string comm, rate;
    std::int32_t baud, baud_on_a_line;
  };
  // A baud of 0 means local, which either comm type 0 or rate 0 brings about. The second figure
  // ignores the comm type and replaces a rate that isn't positive with 38400.
  const Case kCases[] = {
      {"telnet", "2", "38400", 38400, 38400},
      {"serial", "1", "2400", 2400, 2400},
      {"comm type 0 is local", "0", "38400", 0, 38400},
      {"rate 0 is local", "2", "0", 0, 38400},
      {"local with no rate", "0", "0", 0, 38400},
      {"a negative rate, remote", "2", "-5", 38400, 38400},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<Text> lines = {Text(c.comm), Text("5"), Text(c.rate)};
    const DropFile got = ParseDoor32Sys(lines);
    EXPECT_EQ(got.BaudRate, c.baud);
    EXPECT_EQ(got.BaudRateOnALine, c.baud_on_a_line);
  }
}

TEST(Door32SysTest, FileWithEachLineEndAndCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t node;
  };
  // In the Ctrl-Z row the graphics line still reads 1, but the node line is cut off and reads 0.
  // The literal is split there because "\x1a9" would be taken as one hex escape.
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
    const DropFile got = ReadDropFile(Format::Door32, (dir.Path() / "door32.sys").string());
    ASSERT_EQ(got.reading, Reading::Read);
    EXPECT_EQ(got.Comm, 2);
    EXPECT_EQ(got.CommHandle, 5);
    EXPECT_EQ(got.UserName.View(), "Ada Lovelace");
    EXPECT_EQ(got.MinutesLeft, 60);
    EXPECT_EQ(got.GraphicsMode, 1);
    EXPECT_EQ(got.Node, c.node);
  }
}

}  // namespace
}  // namespace drop
