// Whole-file reads of the BBS's own small files, and how each failure is told.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bbs/store_files.h"
#include "tests/support/temp_dir.h"

namespace bbs {
namespace {

namespace fs = std::filesystem;

// Each case makes its own main.ini in a fresh folder and reads it with a limit of 16 bytes. The
// first file has 11 and passes; 17 is one too many and is reported as too large instead of being
// cut.
TEST(ReadWholeFileTest, EachKindOfFileComesToItsOutcome) {
  struct Case {
    const char* what;
    std::function<void(const testing_support::TempDir&, const fs::path&)> make;
    FileRead outcome;
    std::string bytes;
  };
  const Case kCases[] = {
      {"a file within the limit", [](const testing_support::TempDir& dir, const fs::path&) { dir.Write("main.ini", "name=Board\n"); },
       FileRead::Read, "name=Board\n"},
      {"an empty file", [](const testing_support::TempDir& dir, const fs::path&) { dir.Write("main.ini", ""); }, FileRead::Read, ""},
      {"one byte over the limit", [](const testing_support::TempDir& dir, const fs::path&) { dir.Write("main.ini", std::string(17, 'x')); },
       FileRead::TooLarge, ""},
      {"no file", [](const testing_support::TempDir&, const fs::path&) {}, FileRead::Missing, ""},
      {"a directory", [](const testing_support::TempDir&, const fs::path& file) { fs::create_directories(file); }, FileRead::Unreadable, ""},
      {"a FIFO, never waited on", [](const testing_support::TempDir&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       FileRead::Unreadable, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const fs::path file = dir.Path() / "main.ini";
    c.make(dir, file);
    // Filled beforehand, so that reading an empty file passes only if the old content is cleared,
    // and a normal read only if it replaces rather than appends.
    std::string bytes = "left over";
    EXPECT_EQ(ReadWholeFile(file.string(), 16, bytes), c.outcome);
    // The bytes are checked only after a successful read; for the other outcomes the test asks
    // nothing of them.
    if (c.outcome == FileRead::Read) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

}  // namespace
}  // namespace bbs
