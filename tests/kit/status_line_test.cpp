// Tests of the status line and the session guard.
#include "kit/status_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "kit/door_session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Checks the status bar by reading cells back from the simulated console: the text and colour
// DrawStatusLine gives each column, the cells written by PutScreenText and the two clocks, and the
// redraw that CheckSession makes when the row changes. The global DoorSession is the input
// throughout. The fixture gives every bar part its own colour, so a wrong colour betrays a part
// that landed in the wrong columns. DrawStatusLine records its row in DrawnStatusRow, and the
// tests that draw in a loop put that back to 0 first, so that each case starts as if no bar were
// on the screen.
constexpr std::uint8_t kBar = 0x10;
constexpr std::uint8_t kAlias = 0x11;
constexpr std::uint8_t kName = 0x12;
constexpr std::uint8_t kLabel = 0x13;
constexpr std::uint8_t kTasker = 0x14;
constexpr std::uint8_t kMode = 0x15;
constexpr std::uint8_t kBaud = 0x16;

class StatusLineTest : public testing_support::KitTest {
 protected:
  StatusLineTest() {
    // A session opened by hand, with a colour of its own for every part of the bar.
    DoorSession.SessionOpen = true;
    DoorSession.UserName = "Test Caller";
    DoorSession.UserAlias = "Tester";
    DoorSession.GraphicsMode = GraphicsMode::Ansi;
    DoorSession.StatusBarColour = kBar;
    DoorSession.AliasColour = kAlias;
    DoorSession.UserNameColour = kName;
    DoorSession.StatusLabelColour = kLabel;
    DoorSession.MultitaskerColour = kTasker;
    DoorSession.GraphicsModeColour = kMode;
    DoorSession.BaudColour = kBaud;
  }

  // The text and the colour of columns first..first+text-1 of a row.
  void ExpectCells(std::uint8_t row, std::uint8_t first, std::string_view text,
                   std::uint8_t colour) {
    // Columns and rows count from 1, as on the screen, so text[0] is looked for at column first
    // itself.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto column = static_cast<std::uint8_t>(first + i);
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      // The cast keeps characters above 0x7F comparable: as a signed char they would be negative
      // and never equal the unsigned byte in the cell.
      EXPECT_EQ(sim_.console.CharAt(column, row), static_cast<std::uint8_t>(text[i]));
      EXPECT_EQ(sim_.console.AttributeAt(column, row), colour);
    }
  }

  // Writes straight into screen memory, so the cursor, window and current attribute stay as the
  // test set them. A cell is two bytes, character then attribute: row 3 begins at byte 2 * (2 *
  // 80) = 320. The row must be 1 to 25, since row 0 would wrap round in the unsigned sum.
  // Attribute 0x4E is none of the bar's colours.
  void FillRow(std::uint8_t row, char character) {
    auto& cells = sim_.console.ScreenMemory();
    for (std::size_t i = 0; i < 80; ++i) {
      cells[2 * ((row - 1u) * 80u + i)] = static_cast<std::uint8_t>(character);
      cells[2 * ((row - 1u) * 80u + i) + 1] = 0x4E;
    }
  }
};

// The runs checked here join up without a gap from column 1 to column 80, so every cell of the bar
// is pinned down. For example, the alias with its two blanks fills 2 to 9, the name 10 to 20, and
// bar colour blanks run on to 43, just before the multitasker tag.
TEST_F(StatusLineTest, BarShowsTheFixedPartsInTheirColumnsAndColours) {
  DoorSession.BaudRate = 2400;
  DoorSession.Multitasker = Multitasker::DesqView;
  DrawStatusLine();
  ExpectCells(25, 1, " ", kBar);
  ExpectCells(25, 2, "Tester  ", kAlias);
  ExpectCells(25, 10, "Test Caller", kName);
  ExpectCells(25, 21, std::string(23, ' '), kBar);
  ExpectCells(25, 44, "  DV", kTasker);
  ExpectCells(25, 48, "  ", kBar);
  ExpectCells(25, 50, "2400", kBaud);
  ExpectCells(25, 54, " ", kBar);
  ExpectCells(25, 55, "Ansi", kMode);
  ExpectCells(25, 59, "  ", kBar);
  ExpectCells(25, 61, "KP:      TL: ", kLabel);
  ExpectCells(25, 74, std::string(7, ' '), kBar);
  EXPECT_EQ(DoorSession.DrawnStatusRow, 25);
  // The bar belongs to the local screen: drawing it must make no call to the serial driver.
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(StatusLineTest, AliasPartIsLeftOutWhenItMatchesTheNameInAnyCase) {
  struct Case {
    const char* alias;
    const char* name;
    const char* alias_part;  // from column 2
  };
  // A matching alias, two empty texts included, drops the whole part with its two blanks, so the
  // name moves up to column 2. An empty alias beside a real name does not match: its two blanks
  // stay and the name starts in column 4.
  const Case kCases[] = {
      {"bob smith", "Bob Smith", ""},
      {"FRAN\x80OIS M\x9ALLER", "Fran\x87ois M\x81ller", ""},  // code page 437's capitals too
      {"", "", ""},
      {"Bob", "Bob Smith", "Bob  "},
      {"", "Bob Smith", "  "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.alias) + " / " + c.name);
    DoorSession.UserAlias = c.alias;
    DoorSession.UserName = c.name;
    DoorSession.DrawnStatusRow = 0;
    DrawStatusLine();
    const std::string_view alias_part = c.alias_part;
    ExpectCells(25, 2, alias_part, kAlias);
    // The alias starts in column 2, so "Bob" and its two blanks, five characters, put the name in
    // column 7.
    const auto name_column = static_cast<std::uint8_t>(2 + alias_part.size());
    ExpectCells(25, name_column, c.name, kName);
    // The cell after the name must be in bar colour, which shows that the name's colour ends with
    // its text.
    ExpectCells(25, static_cast<std::uint8_t>(name_column + std::string_view(c.name).size()), " ",
                kBar);
  }
}

// The alias takes columns 2 to 22 and its two blanks 23 and 24, so the name starts in 25. Its 21
// characters would reach column 45, but the tag owns 44 to 47, which leaves 19 of them in view.
// Even the blank tag of Multitasker::None has to cover the name.
TEST_F(StatusLineTest, LongAliasAndNameAreCutTo21AndTheTaggerCoversTheirEnd) {
  DoorSession.UserAlias = std::string(30, 'a');
  DoorSession.UserName = std::string(30, 'N');
  DoorSession.Multitasker = Multitasker::None;
  DrawStatusLine();
  ExpectCells(25, 2, std::string(21, 'a') + "  ", kAlias);
  ExpectCells(25, 25, std::string(19, 'N'), kName);  // columns 44 and 45 lie under the tag
  ExpectCells(25, 44, "    ", kTasker);
  ExpectCells(25, 48, " ", kBar);
}

TEST_F(StatusLineTest, RateIsRightAlignedToColumn53OrLocal) {
  struct Case {
    std::int32_t rate;
    std::uint8_t first_column;
    const char* text;
  };
  // The last digit always sits in column 53, so the first column is 54 less the length: "2400"
  // starts in 50 and "115200" in 48. A rate of 0 stands for a local session and shows a word in
  // place of a number.
  const Case kCases[] = {
      {0, 49, "Local"},
      {2400, 50, "2400"},
      {14400, 49, "14400"},
      {115200, 48, "115200"},
      {300, 51, "300"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    DoorSession.BaudRate = c.rate;
    DoorSession.DrawnStatusRow = 0;
    DrawStatusLine();
    // Six digits leave no blanks to check. The case of 300 follows that of 115200 on the same
    // screen, so its check of columns 48 to 50 also shows that the longer number's first digits
    // are gone.
    if (c.first_column > 48) ExpectCells(25, 48, std::string(c.first_column - 48u, ' '), kBar);
    ExpectCells(25, c.first_column, c.text, kBaud);
    ExpectCells(25, 54, " ", kBar);
  }
}

TEST_F(StatusLineTest, TagsForEachMultitaskerAndModeAndNothingForUnknownValues) {
  struct Case {
    std::uint8_t value;
    const char* tasker_tag;  // nullptr: bar colour blanks
    const char* mode_tag;
  };
  // One number is tried as both enums at once. The value 3 is a known multitasker but an unknown
  // mode, and 4 and 255 are unknown to both, which must neither fail nor show a tag.
  const Case kCases[] = {
      {0, "    ", "Mono"}, {1, "  DV", "Ansi"}, {2, "OS/2", "Avt0"},
      {3, " Win", nullptr}, {4, nullptr, nullptr}, {255, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    DoorSession.Multitasker = Multitasker{c.value};
    DoorSession.GraphicsMode = GraphicsMode{c.value};
    DoorSession.DrawnStatusRow = 0;
    DrawStatusLine();
    if (c.tasker_tag != nullptr) {
      ExpectCells(25, 44, c.tasker_tag, kTasker);
    } else {
      // An unknown value and Multitasker::None both show four blanks, so only the colour tells
      // them apart.
      ExpectCells(25, 44, "    ", kBar);
    }
    if (c.mode_tag != nullptr) {
      ExpectCells(25, 55, c.mode_tag, kMode);
    } else {
      ExpectCells(25, 55, "    ", kBar);
    }
  }
}

TEST_F(StatusLineTest, PutScreenTextWritesCellsClippedToTheScreen) {
  struct Case {
    const char* what;
    std::uint8_t column;
    std::uint8_t row;
    std::string text;
    bool mono;
    // (column, row) of each character written, in order; off-screen ones left out.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> cells;
  };
  // Clipping goes by where the text starts as well as by where it ends. The 255 characters from
  // column 75 of row 0 would run on into rows 1 to 4, yet nothing may be written, because the
  // starting row is off the screen.
  const Case kCases[] = {
      {"runs into the next row", 75, 3, "0123456789", false,
       {{75, 3}, {76, 3}, {77, 3}, {78, 3}, {79, 3}, {80, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}},
      {"stops at the end of the screen", 75, 25, "0123456789", false,
       {{75, 25}, {76, 25}, {77, 25}, {78, 25}, {79, 25}, {80, 25}}},
      {"monochrome memory", 1, 1, "ab", true, {{1, 1}, {2, 1}}},
      {"row 0", 1, 0, "abc", false, {}},
      {"row 0 with a long text", 75, 0, std::string(255, 'x'), false, {}},
      {"row 26", 1, 26, "abc", false, {}},
      {"empty", 1, 1, "", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorSession.MonoVideo = c.mono;
    // The window ends at row 20 while one case writes on row 25, so the text must not be held to
    // the window. The odd cursor place and attribute are there to be found unchanged afterwards.
    sim_.console.SetWindow(1, 1, 80, 20);
    sim_.console.PlaceCursor(5, 6);
    sim_.console.SetAttribute(0x2A);
    // A copy, taken anew for each case because earlier cases leave their text on the screen.
    // Comparing the whole memory afterwards also catches a stray write anywhere else.
    auto expected = sim_.console.ScreenMemory();
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      const auto [column, row] = c.cells[i];
      // Column 75 of row 3 is cell 2 * 80 + 74 = 234, so its character is byte 468 and its
      // attribute byte 469.
      expected[2u * ((row - 1u) * 80u + column - 1u)] = static_cast<std::uint8_t>(c.text[i]);
      expected[2u * ((row - 1u) * 80u + column - 1u) + 1] = 0x5C;
    }
    PutScreenText(c.column, c.row, Text(c.text), 0x5C);
    EXPECT_EQ(sim_.console.ScreenMemory(), expected);
    EXPECT_EQ(sim_.console.CursorColumn(), 5);
    EXPECT_EQ(sim_.console.CursorRow(), 6);
    EXPECT_EQ(sim_.console.WindowBottom(), 20);
    EXPECT_EQ(sim_.console.Attribute(), 0x2A);
  }
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(StatusLineTest, ClocksStayInTheirFieldsOnTheStatusRow) {
  constexpr std::uint8_t kIdle = 0x21;
  constexpr std::uint8_t kIdleWarning = 0x22;
  constexpr std::uint8_t kTimeLeft = 0x23;
  constexpr std::uint8_t kTimeOver = 0x24;
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  enum class Clock { Idle, IdleWarning, TimeLeft };
  struct Case {
    const char* what;
    Clock clock;
    std::int32_t seconds;
    std::uint8_t status_row;
    const char* field;  // written from column 65 (idle) or 74 (time left); empty: nothing
    std::uint8_t colour;
  };
  // Up to 15 idle seconds count as none, except in the warning zone. Time left is minutes and
  // seconds, 3725 giving 62:05, and zero already counts as overrun. The largest count would read
  // 35791394:07, of which columns 74 to 80 hold seven characters. The two cut cases use row 24
  // because a spill would then show in row 25, whereas past the end of row 25 it would be clipped
  // unseen.
  const Case kCases[] = {
      {"idle, just typed", Clock::Idle, 15, 25, "0:00", kIdle},
      {"idle, past 15 s", Clock::Idle, 16, 25, "0:16", kIdle},
      {"idle, the warning zone shows every second", Clock::IdleWarning, 5, 25, "0:05", kIdleWarning},
      {"time left", Clock::TimeLeft, 3725, 25, "62:05 ", kTimeLeft},
      {"time left, the largest count cut at the row's end", Clock::TimeLeft, kHighest, 24, "3579139", kTimeLeft},
      {"no time left", Clock::TimeLeft, 0, 25, "-0:00 ", kTimeOver},
      {"overrun, the lowest count cut at the row's end", Clock::TimeLeft, kLowest, 24, "-357913", kTimeOver},
      {"idle, no status row", Clock::Idle, 100, 0, "", 0},
      {"time left, no status row", Clock::TimeLeft, 100, 0, "", 0},
  };
  DoorSession.IdleColour = kIdle;
  DoorSession.IdleWarningColour = kIdleWarning;
  DoorSession.TimeLeftColour = kTimeLeft;
  DoorSession.TimeOverColour = kTimeOver;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorSession.StatusRow = c.status_row;
    const std::uint8_t column = c.clock == Clock::TimeLeft ? 74 : 65;
    auto expected = sim_.console.ScreenMemory();
    const std::string_view field = c.field;
    for (std::size_t i = 0; i < field.size(); ++i) {
      // With status row 0 this sum would wrap round, but those cases have an empty field, so the
      // loop never runs.
      const std::size_t cell = (c.status_row - 1u) * 80u + column - 1u + i;
      expected[2 * cell] = static_cast<std::uint8_t>(field[i]);
      expected[2 * cell + 1] = c.colour;
    }
    if (c.clock == Clock::TimeLeft) {
      DrawTimeLeftClock(c.seconds);
    } else {
      DrawIdleClock(c.seconds, c.clock == Clock::IdleWarning);
    }
    EXPECT_EQ(sim_.console.ScreenMemory(), expected);
  }
}

TEST_F(StatusLineTest, WindowKeepsClearOfTheStatusRow) {
  struct Case {
    std::uint8_t status_row;
    std::uint8_t gap_rows;
    std::uint8_t top;
    std::uint8_t bottom;
  };
  // A bar in rows 1 to 10 puts the window below it, from row + gap + 1: 10 + 1 + 1 = 12. From row
  // 11 on the window lies above and ends at row - gap - 1: 20 - 3 - 1 = 16. Row 0 frees the whole
  // screen, and row 26 leaves the window alone. A gap of 255 under row 25 gives -231, which cut to
  // eight bits would be 25, a row that looks valid.
  const Case kCases[] = {
      {0, 1, 1, 25},   {1, 1, 3, 25},   {10, 1, 12, 25}, {11, 1, 1, 9},
      {25, 1, 1, 23},  {25, 0, 1, 24},  {20, 3, 1, 16},  {26, 1, 5, 20},
      {11, 10, 5, 20},  // a last row of 0: the console keeps the old window
      {25, 255, 5, 20},  // a last row far below 0 must not wrap round to a valid one
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("status row " + std::to_string(c.status_row) + ", gap " +
                 std::to_string(c.gap_rows));
    // No good case gives a window of rows 5 to 20, so finding it afterwards means the window was
    // left alone.
    sim_.console.SetWindow(1, 5, 80, 20);
    DoorSession.StatusRow = c.status_row;
    DoorSession.StatusGapRows = c.gap_rows;
    DoorSession.DrawnStatusRow = 0;
    DrawStatusLine();
    EXPECT_EQ(sim_.console.WindowLeft(), 1);
    EXPECT_EQ(sim_.console.WindowRight(), 80);
    EXPECT_EQ(sim_.console.WindowTop(), c.top);
    EXPECT_EQ(sim_.console.WindowBottom(), c.bottom);
    // The bar is drawn even where the gap leaves no room for a window.
    if (c.status_row >= 1 && c.status_row <= 25) {
      ExpectCells(c.status_row, 61, "KP:      TL: ", kLabel);
    }
  }
}

TEST_F(StatusLineTest, CursorOnRow25ScrollsTheTextAboveTheBar) {
  FillRow(22, 'u');
  sim_.console.PlaceCursor(1, 25);
  sim_.console.Write("         marker");  // cursor ends in column 16
  DrawStatusLine();
  EXPECT_EQ(sim_.console.WindowBottom(), 23);
  // The window must end at row 23, so the cursor's row 25 has to move up by two, and row 22 goes
  // to row 20 with it. The cursor keeps its column and follows its text.
  EXPECT_EQ(sim_.console.RowText(20), std::string(80, 'u'));
  EXPECT_EQ(sim_.console.RowText(23).substr(0, 16), "         marker ");
  EXPECT_EQ(sim_.console.RowText(24), std::string(80, ' '));
  EXPECT_EQ(sim_.console.ScreenCursorRow(), 23);
  EXPECT_EQ(sim_.console.ScreenCursorColumn(), 16);
  ExpectCells(25, 61, "KP:      TL: ", kLabel);
}

TEST_F(StatusLineTest, CursorOnRow1StaysAndNothingScrolls) {
  FillRow(1, 'a');
  FillRow(23, 'b');
  FillRow(24, 'c');
  sim_.console.PlaceCursor(7, 1);
  DrawStatusLine();
  EXPECT_EQ(sim_.console.RowText(1), std::string(80, 'a'));
  EXPECT_EQ(sim_.console.RowText(23), std::string(80, 'b'));
  // Row 24 is the gap row, yet without a scroll it keeps its old text: drawing the bar does not
  // blank the gap.
  EXPECT_EQ(sim_.console.RowText(24), std::string(80, 'c'));
  EXPECT_EQ(sim_.console.ScreenCursorRow(), 1);
  EXPECT_EQ(sim_.console.ScreenCursorColumn(), 7);
}

TEST_F(StatusLineTest, StatusRowAtTheTopSendsALowCursorToTheWindowCorner) {
  FillRow(2, 'k');
  sim_.console.PlaceCursor(30, 24);
  DoorSession.StatusRow = 1;
  DrawStatusLine();
  EXPECT_EQ(sim_.console.WindowTop(), 3);
  // Row 24 lies inside the new window of rows 3 to 25, but the cursor still goes to the corner.
  // Row 2, the gap, keeps its text, so nothing scrolled.
  EXPECT_EQ(sim_.console.ScreenCursorRow(), 3);
  EXPECT_EQ(sim_.console.ScreenCursorColumn(), 1);
  EXPECT_EQ(sim_.console.RowText(2), std::string(80, 'k'));
  ExpectCells(1, 2, "Tester  ", kAlias);
}

TEST_F(StatusLineTest, ChangedStatusRowIsRedrawnByTheNextGuardedOperation) {
  DrawStatusLine();
  ASSERT_EQ(DoorSession.DrawnStatusRow, 25);

  // No change of row: the guard draws nothing, even with a new name.
  DoorSession.UserName = "Someone Else";
  // A leftover error, put here to show that a guard that passes sets the result back to Ok.
  DoorSession.DoorError = DoorError::NotInThisMode;
  CheckSession();
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  ExpectCells(25, 10, "Test Caller", kName);

  DoorSession.StatusRow = 10;
  CheckSession();
  // The old bar is wiped in plain 0x07 before the row counts as free; otherwise two bars would
  // stay on the screen. The new bar is drawn in full, so the name changed earlier now shows.
  ExpectCells(25, 1, std::string(80, ' '), 0x07);
  ExpectCells(10, 10, "Someone Else", kName);
  EXPECT_EQ(sim_.console.WindowTop(), 12);
  EXPECT_EQ(sim_.console.WindowBottom(), 25);
  EXPECT_EQ(DoorSession.DrawnStatusRow, 10);

  // Row 0 turns the bar off: the guard wipes the old one, gives the window all 25 rows and records
  // 0 as the drawn row.
  DoorSession.StatusRow = 0;
  CheckSession();
  ExpectCells(10, 1, std::string(80, ' '), 0x07);
  EXPECT_EQ(sim_.console.WindowTop(), 1);
  EXPECT_EQ(sim_.console.WindowBottom(), 25);
  EXPECT_EQ(DoorSession.DrawnStatusRow, 0);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
}

// The drawn row is still 0 and so differs from the wanted row, which would otherwise call for a
// redraw. The check for an open session therefore has to come before the one for a changed row.
TEST_F(StatusLineTest, GuardRefusesBeforeTheSessionOpensAndDrawsNothing) {
  DoorSession.SessionOpen = false;
  const auto before = sim_.console.ScreenMemory();
  CheckSession();
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
  EXPECT_EQ(DoorSession.DrawnStatusRow, 0);
  EXPECT_EQ(sim_.console.ScreenMemory(), before);
  EXPECT_EQ(sim_.console.WindowBottom(), 25);
}

}  // namespace
}  // namespace kit
