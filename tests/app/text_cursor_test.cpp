// Tests of the application's text and cursor helpers.
#include "app/text_cursor.h"

#include <filesystem>
#include <string>

#include "tests/app/app_fixture.h"

namespace app {
namespace {

class TextCursorTest : public AppTest {};

// The spaces in front are (width - length) / 2, rounded down: 17 in 80 leaves 63 and gives 31, 3
// in 8 leaves 5 and gives 2. Nothing is added behind the text, and a text that is too long comes
// back uncut.
TEST_F(TextCursorTest, CentreInPutsHalfTheRoomInFront) {
  struct Case {
    const char* what;
    std::string text;
    std::int16_t width;
    std::size_t spaces;
  };
  const Case kCases[] = {
      {"17 in 80", std::string(17, 'x'), 80, 31},
      {"50 in 80", std::string(50, 'x'), 80, 15},
      {"odd room truncates", "abc", 8, 2},
      {"exact width", std::string(80, 'x'), 80, 0},
      {"longer than width", std::string(90, 'x'), 80, 0},
      {"negative width", "abc", -5, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Text centred = CentreIn(c.text, c.width);
    EXPECT_EQ(centred.View(), std::string(c.spaces, ' ') + c.text);
  }
}

// A width below the text's length, even a negative one, leaves the text alone, and 300 stops at
// the 255 characters a Text holds. CentreIn gives "title" 37 spaces in front, 42 characters in
// all, so PadTo has to supply the rest of the 80.
TEST_F(TextCursorTest, PadToFillsToTheWidthAndKeepsLongerTexts) {
  EXPECT_EQ(PadTo("ab", 5).View(), "ab   ");
  EXPECT_EQ(PadTo("abcdef", 3).View(), "abcdef");
  EXPECT_EQ(PadTo("ab", -1).View(), "ab");
  EXPECT_EQ(PadTo("", 300).Length(), 255);
  EXPECT_EQ(PadTo(CentreIn("title", 80), 80).Length(), 80);
}

// A hundred copies of "abc" would be 300 characters. The cut at 255 falls after 85 whole copies,
// so the last three characters are again "abc".
TEST_F(TextCursorTest, RepeatTextCountsAndCutsAt255) {
  EXPECT_EQ(RepeatText("\xC4", 80).View(), std::string(80, '\xC4'));
  EXPECT_TRUE(RepeatText("\xC4", 0).Empty());
  EXPECT_TRUE(RepeatText("\xC4", -3).Empty());
  EXPECT_EQ(RepeatText("abc", 100).Length(), 255);
  EXPECT_EQ(RepeatText("abc", 100).View().substr(252), "abc");
  EXPECT_EQ(RepeatText("ab", 32767).Length(), 255);
}

// 65535 has all 16 bits set and would come out as -1 if it were taken as signed.
TEST_F(TextCursorTest, NumberTextIsUnsigned) {
  EXPECT_EQ(NumberText(0).View(), "0");
  EXPECT_EQ(NumberText(7).View(), "7");
  EXPECT_EQ(NumberText(65535).View(), "65535");
}

TEST_F(TextCursorTest, FileExistsOnlyForFilesThatOpen) {
  dir_.Write("THERE.TXT", "x");
  std::filesystem::create_directory(dir_.Path() / "ADIR");
  EXPECT_TRUE(FileExists("THERE.TXT"));
  EXPECT_TRUE(FileExists("there.txt"));  // DOS names are matched case-insensitively
  EXPECT_FALSE(FileExists("MISSING.TXT"));
  // A directory has a name on the disk but does not open as a file.
  EXPECT_FALSE(FileExists("ADIR"));
  EXPECT_FALSE(FileExists(""));
  // A failure leaves nothing behind for later file operations.
  EXPECT_TRUE(FileExists("THERE.TXT"));
}

// The line pairs depend on the mode: 6 to 7 in modes 0 and 3, 12 to 13 in mode 7, and 1 to 13 in
// modes 4 and 19. Hiding the cursor first makes sure that the lines checked were set by
// ShowCursor.
TEST_F(TextCursorTest, ShowCursorSuitsTheVideoMode) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t start, end;
  };
  const Case kCases[] = {{3, 6, 7}, {0, 6, 7}, {7, 12, 13}, {19, 1, 13}, {4, 1, 13}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    sim_.console.SetVideoMode(c.mode);
    HideCursor();
    EXPECT_TRUE(sim_.console.CursorHidden());
    EXPECT_EQ(GetVideoMode(), c.mode);
    ShowCursor();
    EXPECT_FALSE(sim_.console.CursorHidden());
    EXPECT_EQ(sim_.console.CursorStartLine(), c.start);
    EXPECT_EQ(sim_.console.CursorEndLine(), c.end);
  }
}

}  // namespace
}  // namespace app
