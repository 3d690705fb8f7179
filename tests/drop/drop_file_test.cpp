// Reading a drop file once: how each way the reading can go is told, and which format a name is.
#include "drop/drop_file.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace drop {
namespace {

const std::string kDorinfo =
    "QUORVA TEST BBS\r\nSYSOP\r\nPERSON\r\nCOM2\r\n2400 BAUD\r\n0\r\nJOHN\r\nSMITH\r\nTOWN\r\n1\r\n100\r\n60\r\n";
const std::string kDoor32 = "2\r\n6\r\n38400\r\nTest BBS\r\n12\r\nJOHN SMITH\r\nJohnny\r\n30\r\n60\r\n1\r\n5\r\n";

// `bytes` with line `number` (1-based) made longer than any line may be.
std::string WithEndlessLine(const std::string& bytes, int number) {
  std::string out;
  int line = 1;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (line == number && bytes[at] == '\r') out += std::string(platform::kLongestLine + 1, 'x');
    if (bytes[at] == '\n') ++line;
    out += bytes[at];
  }
  return out;
}

TEST(ReadDropFileTest, EachOutcomeIsTold) {
  struct Case {
    const char* what;
    Format format;
    std::string bytes;  // empty: no file
    Reading reading;
    bool board;
  };
  const Case kCases[] = {
      {"DORINFO read", Format::Dorinfo, kDorinfo, Reading::Read, true},
      {"DOOR32.SYS read", Format::Door32, kDoor32, Reading::Read, true},
      {"DORINFO missing", Format::Dorinfo, "", Reading::NotOpened, false},
      {"DOOR32.SYS missing", Format::Door32, "", Reading::NotOpened, false},
      // DORINFO is taken line by line: the lines before the bad one still name the board.
      {"DORINFO malformed at line 5", Format::Dorinfo, WithEndlessLine(kDorinfo, 5), Reading::Malformed, true},
      {"DORINFO malformed at line 2", Format::Dorinfo, WithEndlessLine(kDorinfo, 2), Reading::Malformed, false},
      {"DOOR32.SYS malformed at line 9", Format::Door32, WithEndlessLine(kDoor32, 9), Reading::Malformed, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const std::string name = (dir.Path() / "node" / "drop.file").string();
    if (!c.bytes.empty()) dir.Write("node/drop.file", c.bytes);
    const DropFile got = ReadDropFile(c.format, name);
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.name, name);
    EXPECT_EQ(got.reading, c.reading);
    EXPECT_EQ(got.BoardName.has_value(), c.board);
    EXPECT_FALSE(got.chosen) << "only start-up says it chose the file";
    if (c.reading == Reading::NotOpened) {
      EXPECT_EQ(got.error, platform::DosError::PathNotFound);
    }
    if (c.reading == Reading::Read) {
      EXPECT_EQ(got.UserName.View(), "JOHN SMITH");
    }
  }
}

// A socket where the file should be opens as neither: DORINFO counts it as
// none, DOOR32.SYS as a fault of the disk, for the I/O error exit.
TEST(ReadDropFileTest, AFileThatIsNoFileIsNoneForDorinfoAndAFaultForDoor32) {
  testing_support::TempDir dir;
  const std::string name = (dir.Path() / "DROP").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const DropFile dorinfo = ReadDropFile(Format::Dorinfo, name);
  EXPECT_EQ(dorinfo.reading, Reading::NotOpened);
  EXPECT_NE(dorinfo.error, platform::DosError::Ok);
  const DropFile door32 = ReadDropFile(Format::Door32, name);
  EXPECT_EQ(door32.reading, Reading::Failed);
  EXPECT_EQ(door32.error, dorinfo.error);
  EXPECT_EQ(door32.failed_place, "ReadLn(" + name + ")");
  ::close(listener);
}

TEST(FormatsTest, AFileIsOfTheFormatItsNameSays) {
  struct Case {
    const char* name;
    std::optional<Format> format;
  };
  const Case kCases[] = {
      {"DORINFO1.DEF", Format::Dorinfo}, {"dorinfo2.def", Format::Dorinfo}, {"DORINFOA.DEF", Format::Dorinfo},
      {"DORINFO255.DEF", Format::Dorinfo}, {"DORINFO1000.DEF", std::nullopt}, {"DORINFO.DEF", std::nullopt},
      {"Door32.Sys", Format::Door32},     {"DOOR32.SYS.BAK", std::nullopt},    {"CONFIG.RA", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FormatRow* row = FormatNamed(c.name);
    ASSERT_EQ(row != nullptr, c.format.has_value());
    if (row != nullptr) {
      EXPECT_EQ(row->format, *c.format);
    }
  }
}

}  // namespace
}  // namespace drop
