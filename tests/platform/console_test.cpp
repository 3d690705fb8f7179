// Tests of the console emulation.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/sim/sim_devices.h"

namespace platform {
namespace {

// Drives the simulated console through its public calls and checks the cells, attributes, window
// and cursor that result. Writing starts at the cursor, uses the current attribute and wraps or
// scrolls inside the current window. Cursor places count from the window's corner, whereas CharAt,
// AttributeAt and RowText count from the screen's. Tests that look for stray changes call
// FillScreen before they set a window, as it needs the full screen to reach every row. Each test
// gets a fresh console.
class ConsoleTest : public ::testing::Test {
 protected:
  // Every row filled with its own letter in attribute 0x1F, so a change that
  // should not happen shows.
  void FillScreen() {
    console_.SetAttribute(0x1F);
    for (std::uint8_t row = 1; row <= kScreenRows; ++row) {
      console_.PlaceCursor(1, row);
      // One character short of the full width: the 80th would wrap the cursor, and on row 25 that
      // would scroll the whole screen. Column 80 therefore stays blank, which is why untouched
      // rows are later expected as 79 letters and a blank.
      console_.Write(std::string(kScreenColumns - 1, static_cast<char>('A' + row - 1)));
    }
    console_.PlaceCursor(1, 1);
  }
  std::string Row(std::uint8_t row) const { return std::string(console_.RowText(row)); }

  SimConsole console_;
};

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTheCursorHome) {
  EXPECT_EQ(console_.Attribute(), 7);
  EXPECT_EQ(console_.CursorColumn(), 1);
  EXPECT_EQ(console_.CursorRow(), 1);
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(console_.AttributeAt(80, 25), 7);
}

TEST_F(ConsoleTest, TextGoesAtTheCursorInTheCurrentAttribute) {
  console_.SetAttribute(0x4E);
  console_.PlaceCursor(5, 3);
  console_.Write("Hi\xC4");
  EXPECT_EQ(Row(3).substr(4, 3), "Hi\xC4");
  EXPECT_EQ(console_.AttributeAt(5, 3), 0x4E);
  EXPECT_EQ(console_.AttributeAt(7, 3), 0x4E);
  // Only written cells take the new attribute; the next one keeps the starting 7.
  EXPECT_EQ(console_.AttributeAt(8, 3), 7);
  EXPECT_EQ(console_.CursorColumn(), 8);
  // Screen memory holds the same cells: character, then attribute.
  const std::size_t cell = 2u * (2u * 80u + 4u);
  EXPECT_EQ(console_.ScreenMemory()[cell], 'H');
  EXPECT_EQ(console_.ScreenMemory()[cell + 1], 0x4E);
}

// The wrap comes with the 80th character itself and does not wait for an 81st. A line feed after a
// full row would therefore leave an empty row.
TEST_F(ConsoleTest, EightyCharactersOnAFullWidthWindowEndAtColumnOneOfTheNextRow) {
  console_.Write(std::string(80, 'x'));
  EXPECT_EQ(Row(1), std::string(80, 'x'));
  EXPECT_EQ(console_.CursorColumn(), 1);
  EXPECT_EQ(console_.CursorRow(), 2);
  EXPECT_EQ(Row(2), std::string(80, ' '));
}

TEST_F(ConsoleTest, TextWrapsAtTheWindowsRightEdge) {
  FillScreen();
  console_.SetWindow(11, 5, 20, 8);
  console_.SetAttribute(0x07);
  // The window is ten columns wide, so the last three of the 13 characters go to its second row
  // and the cursor ends at column 4 of row 2, counted from the window. Strings count from 0, so
  // screen column 11 is index 10 below.
  console_.Write("0123456789abc");
  EXPECT_EQ(Row(5).substr(10, 10), "0123456789");
  EXPECT_EQ(Row(6).substr(10, 3), "abc");
  EXPECT_EQ(Row(5).substr(20, 1), "E");  // right of the window: untouched
  EXPECT_EQ(Row(6).substr(9, 1), "F");   // left of it too
  EXPECT_EQ(console_.CursorColumn(), 4);
  EXPECT_EQ(console_.CursorRow(), 2);
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsOnlyTheWindow) {
  FillScreen();
  console_.SetWindow(11, 5, 20, 8);  // rows E..H, columns 11..20
  console_.SetAttribute(0x30);
  // Row 4 is the window's last, screen row 8, so the line feed has nowhere to go but to scroll.
  console_.PlaceCursor(3, 4);
  console_.Write("\n");
  // The window's rows moved up one; the new bottom row is blank in the current attribute.
  EXPECT_EQ(Row(5).substr(10, 10), std::string(10, 'F'));
  EXPECT_EQ(Row(7).substr(10, 10), std::string(10, 'H'));
  EXPECT_EQ(Row(8).substr(10, 10), std::string(10, ' '));
  EXPECT_EQ(console_.AttributeAt(11, 8), 0x30);
  // Attributes move up with their characters: row 7 now has what row 8 held, still in 0x1F.
  EXPECT_EQ(console_.AttributeAt(11, 7), 0x1F);
  // Outside the window nothing moved.
  EXPECT_EQ(Row(4), std::string(79, 'D') + " ");
  EXPECT_EQ(Row(9), std::string(79, 'I') + " ");
  EXPECT_EQ(Row(5).substr(0, 10), std::string(10, 'E'));
  EXPECT_EQ(Row(5).substr(20, 59), std::string(59, 'E'));
  // LF keeps the column.
  EXPECT_EQ(console_.CursorColumn(), 3);
  EXPECT_EQ(console_.CursorRow(), 4);
}

TEST_F(ConsoleTest, WrappingOffTheLastRowScrollsTheWindow) {
  console_.SetWindow(1, 1, 80, 2);
  console_.Write("first\r\n");
  // The text fills row 2, and its last character wraps below the window and scrolls it. The line
  // moves up to row 1 over "first", and row 3, outside the window, stays blank.
  console_.Write(std::string(80, 'y'));
  EXPECT_EQ(Row(1), std::string(80, 'y'));
  EXPECT_EQ(Row(2), std::string(80, ' '));
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(console_.CursorRow(), 2);
  EXPECT_EQ(console_.CursorColumn(), 1);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorWithinTheWindow) {
  console_.SetWindow(11, 5, 20, 8);
  const struct {
    const char* what;
    std::string bytes;
    std::uint8_t column, row;
  } cases[] = {
      {"CR goes to the first column", "abc\r", 1, 1},
      {"CR LF starts the next line", "abc\r\n", 1, 2},
      {"BS moves one left", "abc\b", 3, 1},
      {"BS stops at the window's left edge", "a\b\b\b", 1, 1},
      {"BS does not go up a row", "\n\b", 1, 2},
      {"BEL does not move", "ab\a", 3, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // Clearing also homes the cursor, so every case starts from column 1, row 1 of the window.
    console_.ClearWindow();
    console_.Write(row.bytes);
    EXPECT_EQ(console_.CursorColumn(), row.column);
    EXPECT_EQ(console_.CursorRow(), row.row);
    // The window starts in screen column 11, so window column 3 is screen column 13.
    EXPECT_EQ(console_.ScreenCursorColumn(), 10 + row.column);
    EXPECT_EQ(Row(5)[9], ' ');  // nothing drawn left of the window
  }
}

TEST_F(ConsoleTest, BackspaceDoesNotErase) {
  console_.Write("ab\bX");
  EXPECT_EQ(Row(1).substr(0, 2), "aX");
}

TEST_F(ConsoleTest, BellRingsAndDrawsNothing) {
  console_.Write("a\ab\a\a");
  EXPECT_EQ(console_.Bells(), 3);
  EXPECT_EQ(Row(1).substr(0, 3), "ab ");
}

TEST_F(ConsoleTest, SetWindowHomesTheCursorAndIgnoresBadCorners) {
  console_.SetWindow(5, 3, 40, 20);
  EXPECT_EQ(console_.ScreenCursorColumn(), 5);
  EXPECT_EQ(console_.ScreenCursorRow(), 3);
  // Away from the corner on purpose: if a refused window still homed the cursor, it would show.
  console_.PlaceCursor(2, 2);
  const struct {
    const char* what;
    std::uint8_t left, top, right, bottom;
  } cases[] = {
      {"left after right", 41, 3, 40, 20}, {"top below bottom", 5, 21, 40, 20},
      {"column 0", 0, 3, 40, 20},          {"row 0", 5, 0, 40, 20},
      {"past column 80", 5, 3, 81, 20},    {"past row 25", 5, 3, 40, 26},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    console_.SetWindow(row.left, row.top, row.right, row.bottom);
    EXPECT_EQ(console_.WindowLeft(), 5);
    EXPECT_EQ(console_.WindowTop(), 3);
    EXPECT_EQ(console_.WindowRight(), 40);
    EXPECT_EQ(console_.WindowBottom(), 20);
    EXPECT_EQ(console_.CursorColumn(), 2);  // the cursor did not move either
    EXPECT_EQ(console_.CursorRow(), 2);
  }
  // Left may equal right and top may equal bottom; only crossed corners are refused.
  console_.SetWindow(7, 7, 7, 7);  // one cell is a window
  EXPECT_EQ(console_.WindowRight(), 7);
}

TEST_F(ConsoleTest, PlaceCursorIsWindowRelativeAndIgnoresPositionsOutside) {
  console_.SetWindow(11, 5, 20, 8);
  // The far corner of a window ten columns by four rows: 11 + 10 - 1 = 20 and 5 + 4 - 1 = 8. The
  // places tried next lie one past an edge, at 0 or far outside, and must leave the cursor here.
  console_.PlaceCursor(10, 4);
  EXPECT_EQ(console_.ScreenCursorColumn(), 20);
  EXPECT_EQ(console_.ScreenCursorRow(), 8);
  for (const auto& [column, row] : {std::pair<std::uint8_t, std::uint8_t>{11, 1}, {1, 5}, {0, 1},
                                    {1, 0}, {255, 255}}) {
    SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
    console_.PlaceCursor(column, row);
    EXPECT_EQ(console_.CursorColumn(), 10);
    EXPECT_EQ(console_.CursorRow(), 4);
  }
  console_.PlaceCursor(1, 1);
  console_.Write("*");
  EXPECT_EQ(console_.CharAt(11, 5), '*');
}

TEST_F(ConsoleTest, ForegroundAndBackgroundChangeOnlyTheirOwnBits) {
  // Bits 0 to 3 of an attribute are the foreground, 4 to 6 the background and 7 the blink.
  // Foreground 28 is 12 with blink, so 0x10 becomes 0x9C. Foreground 2 clears the blink of 0xC4
  // and gives 0x42. A background keeps only its low three bits, so 9 acts as 1 and leaves the
  // blink alone.
  const struct {
    const char* what;
    std::uint8_t before;
    bool foreground;
    std::uint8_t colour;
    std::uint8_t after;
  } cases[] = {
      {"foreground keeps the background", 0x47, true, 14, 0x4E},
      {"foreground 16+ is mod 16 with blink", 0x10, true, 16 + 12, 0x9C},
      {"foreground 31 is white blinking", 0x00, true, 31, 0x8F},
      {"foreground below 16 clears blink", 0xC4, true, 2, 0x42},
      {"background keeps foreground and blink", 0x8E, false, 1, 0x9E},
      {"background 7", 0x0F, false, 7, 0x7F},
      {"background above 7 uses its low bits", 0x0F, false, 9, 0x1F},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    console_.SetAttribute(row.before);
    if (row.foreground) {
      console_.SetForeground(row.colour);
    } else {
      console_.SetBackground(row.colour);
    }
    EXPECT_EQ(console_.Attribute(), row.after);
  }
}

TEST_F(ConsoleTest, ClearWindowUsesTheCurrentAttributeAndStaysInTheWindow) {
  FillScreen();
  console_.SetWindow(11, 5, 20, 8);
  console_.SetAttribute(0x2A);
  console_.PlaceCursor(4, 3);
  console_.ClearWindow();
  for (std::uint8_t row = 5; row <= 8; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Row(row).substr(10, 10), std::string(10, ' '));
    EXPECT_EQ(console_.AttributeAt(11, row), 0x2A);
    EXPECT_EQ(console_.AttributeAt(20, row), 0x2A);
    // Columns 10 and 21 are the window's neighbours on either side and must still hold their row's
    // letter, 'E' on row 5.
    EXPECT_EQ(console_.CharAt(10, row), 'A' + row - 1);
    EXPECT_EQ(console_.CharAt(21, row), 'A' + row - 1);
    EXPECT_EQ(console_.AttributeAt(21, row), 0x1F);
  }
  EXPECT_EQ(Row(4), std::string(79, 'D') + " ");
  EXPECT_EQ(Row(9), std::string(79, 'I') + " ");
  EXPECT_EQ(console_.CursorColumn(), 1);
  EXPECT_EQ(console_.CursorRow(), 1);
}

TEST_F(ConsoleTest, ClearToEndOfLineStopsAtTheWindowEdgeAndKeepsTheCursor) {
  FillScreen();
  console_.SetWindow(11, 5, 20, 8);
  console_.SetAttribute(0x5D);
  // Window place 4, 2 is screen column 14 of row 6, so three letters stay and columns 14 to 20 are
  // blanked, the cursor's own cell included.
  console_.PlaceCursor(4, 2);
  console_.ClearToEndOfLine();
  EXPECT_EQ(Row(6).substr(10, 10), "FFF       ");
  EXPECT_EQ(console_.AttributeAt(13, 6), 0x1F);
  EXPECT_EQ(console_.AttributeAt(14, 6), 0x5D);
  EXPECT_EQ(console_.AttributeAt(20, 6), 0x5D);
  EXPECT_EQ(console_.CharAt(21, 6), 'F');
  EXPECT_EQ(Row(7).substr(10, 10), std::string(10, 'G'));
  EXPECT_EQ(console_.CursorColumn(), 4);
  EXPECT_EQ(console_.CursorRow(), 2);
}

TEST_F(ConsoleTest, ReadingOffTheScreenFindsNoCell) {
  FillScreen();
  for (const auto& [column, row] : {std::pair<std::uint8_t, std::uint8_t>{0, 1}, {1, 0}, {81, 1},
                                    {1, 26}, {255, 255}}) {
    SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
    EXPECT_EQ(console_.CharAt(column, row), 0);
    EXPECT_EQ(console_.AttributeAt(column, row), 0);
  }
  // A whole row off the screen reads as 80 blanks, unlike a single cell, which reads as 0.
  EXPECT_EQ(Row(0), std::string(80, ' '));
  EXPECT_EQ(Row(26), std::string(80, ' '));
}

TEST_F(ConsoleTest, CursorShapeHidesWithBitFive) {
  // Bit five of the start line, 0x20, hides the cursor. Any later shape without that bit shows it
  // again.
  console_.SetCursorShape(0x20, 0);
  EXPECT_TRUE(console_.CursorHidden());
  console_.SetCursorShape(6, 7);
  EXPECT_FALSE(console_.CursorHidden());
  EXPECT_EQ(console_.CursorStartLine(), 6);
  EXPECT_EQ(console_.CursorEndLine(), 7);
}

}  // namespace
}  // namespace platform
