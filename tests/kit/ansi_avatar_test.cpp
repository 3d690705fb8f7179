// Tests of the local ANSI and AVATAR interpreters.
#include "kit/ansi_avatar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/door_session.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Column first, as PlaceCursor takes it. The ANSI and AVATAR codes name the row first, so
// ESC[5;10H is {10, 5}.
struct Position {
  std::uint8_t column;
  std::uint8_t row;
};

// A remote session on COM1 at 2400; the status line keeps the window at rows 1-24.
class AnsiAvatarTest : public testing_support::KitTest {
 protected:
  // Opens in ANSI mode for every test, including those of derived fixtures, whose own constructors
  // run afterwards.
  AnsiAvatarTest() { Open(GraphicsMode::Ansi); }

  // Resetting after the open also drops what the opening itself sent to the caller.
  void Open(GraphicsMode mode) {
    OpenRemoteSession(mode);
    Reset();
  }

  // A cleared window, the cursor at a known place, plain colours.
  void Reset(Position at = {40, 12}, std::uint8_t attribute = 0x07) {
    // Clearing fills the cells with the current attribute, so plain colours are set first and the
    // attribute a test asks for only after the clear.
    console().SetAttribute(0x07);
    console().ClearWindow();
    console().PlaceCursor(at.column, at.row);
    console().SetAttribute(attribute);
    DoorSession.BoldOn = false;
    DoorSession.BlinkOn = false;
    DoorSession.DoorError = DoorError::Ok;
    // From here on Sent() holds only what the test itself sends.
    sim_.fossil.ClearSent();
  }

  platform::Console& console() { return sim_.console; }

  void ExpectCursor(Position expected) {
    EXPECT_EQ(console().CursorColumn(), expected.column);
    EXPECT_EQ(console().CursorRow(), expected.row);
  }

  // The characters of a row from a column on.
  std::string RowFrom(std::uint8_t row, std::uint8_t column, std::size_t count) {
    // Columns count from 1, string positions from 0.
    return std::string(console().RowText(row).substr(column - 1, count));
  }
};

TEST_F(AnsiAvatarTest, CursorPlacementForms) {
  struct Case {
    const char* text;
    Position expected;
  };
  const Case kCases[] = {
      {"\033[H", {1, 1}},
      {"\033[;H", {1, 1}},
      {"\033[5H", {1, 5}},
      {"\033[5;10H", {10, 5}},
      {"\033[5;10f", {10, 5}},
      {"\033[;10H", {10, 1}},
      {"\033[0;0f", {1, 1}},
      {"\033[5;10;3H", {1, 5}},   // "10;3" is not a number
      {"\033[x;7H", {7, 1}},      // nor is "x"
      {"\033[257;2H", {2, 1}},    // taken modulo 256
      {"\033[30;10H", {40, 12}},  // below the window: ignored
      {"\033[5;81H", {40, 12}},   // right of it: ignored
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // No accepted placement in the table leads to (40,12), so a cursor still there means that the
    // code was ignored.
    Reset({40, 12});
    SendAnsi(c.text, 0);
    ExpectCursor(c.expected);
    // The caller gets the text as it came, even where the local side ignores the placement.
    EXPECT_EQ(sim_.fossil.Sent(), c.text);
  }
}

// A missing count, or 0 as in ESC[0A, moves by one, whereas 256 wraps to 0 and does not move; 257
// wraps to 1, from column 40 to 39. Up, left and right stop at the window's edge when the count is
// too large, while a move down past the last row is not made at all.
TEST_F(AnsiAvatarTest, RelativeMovesCountModulo256) {
  struct Case {
    const char* text;
    Position expected;
  };
  const Case kCases[] = {
      {"\033[A", {40, 11}},   {"\033[0A", {40, 11}},   {"\033[3A", {40, 9}},
      {"\033[99A", {40, 1}},  {"\033[2B", {40, 14}},   {"\033[5C", {45, 12}},
      {"\033[5D", {35, 12}},  {"\033[99D", {1, 12}},   {"\033[99C", {80, 12}},
      {"\033[256D", {40, 12}}, {"\033[257D", {39, 12}},
      {"\033[255D", {1, 12}},
      // Row 25 lies under the status line, outside the window: the cursor stays.
      {"\033[99B", {40, 12}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Reset({40, 12});
    SendAnsi(c.text, 0);
    ExpectCursor(c.expected);
  }
}

TEST_F(AnsiAvatarTest, ClearCodesIgnoreTheirParameter) {
  const std::string_view status_row(console().RowText(25));
  // Copied, so that later changes to the screen cannot reach the text the loop compares with.
  const std::string status_before(status_row);
  // All four forms clear the whole window and send the cursor home, also those that a parameter
  // would limit to part of the screen.
  for (const char* text : {"\033[2J", "\033[J", "\033[0J", "\033[1J"}) {
    SCOPED_TRACE(text);
    Reset({1, 1}, 0x1E);
    console().Write("filled");
    console().PlaceCursor(30, 24);
    console().Write("bottom");
    SendAnsi(text, 0);
    EXPECT_EQ(RowFrom(1, 1, 6), "      ");
    EXPECT_EQ(RowFrom(24, 30, 6), "      ");
    // The blanks take the current colours; the clear does not go back to 0x07.
    EXPECT_EQ(console().AttributeAt(1, 1), 0x1E);
    ExpectCursor({1, 1});
    EXPECT_EQ(std::string(console().RowText(25)), status_before);
  }
  // Clears from the cursor's own cell to the end of the row and leaves the cursor there. The 2
  // does not widen it to the whole line: "abcd" before column 5 stays.
  for (const char* text : {"\033[K", "\033[2K"}) {
    SCOPED_TRACE(text);
    Reset({1, 3});
    console().Write("abcdefgh");
    console().PlaceCursor(5, 3);
    SendAnsi(text, 0);
    EXPECT_EQ(RowFrom(3, 1, 8), "abcd    ");
    ExpectCursor({5, 3});
  }
}

// The attribute byte holds the text colour in bits 0 to 2, bold in bit 3, the background in bits 4
// to 6 and blink in bit 7. BoldOn and BlinkOn are kept beside it, so each row gives both before
// and after.
TEST_F(AnsiAvatarTest, SelectGraphicRendition) {
  struct Case {
    const char* text;
    std::uint8_t attribute_before;
    bool bold_before;
    bool blink_before;
    std::uint8_t attribute;
    bool bold;
    bool blink;
  };
  // ANSI numbers its colours with red and blue the other way round from the attribute: 31 gives 4,
  // 34 gives 1 and 33 gives 6. In the first row 33 gives 0x06, bold makes it 0x0E and the blue
  // background 0x1E, which is the 30 expected.
  const Case kCases[] = {
      {"\033[1;33;44m", 0x07, false, false, 30, true, false},
      {"\033[m", 0x9E, true, true, 0x07, false, false},
      {"\033[0m", 0x1E, true, false, 0x07, false, false},
      {"\033[5m", 0x07, false, false, 0x87, false, true},
      {"\033[4m", 0x07, false, false, 0x04, false, false},  // red, not underline
      {"\033[7m", 0x9E, true, true, 0x70, false, false},
      {"\033[8m", 0x9E, true, true, 0x00, false, false},
      {"\033[30m", 0x17, false, false, 0x10, false, false},
      {"\033[31m", 0x17, false, false, 0x14, false, false},
      {"\033[32m", 0x17, false, false, 0x12, false, false},
      {"\033[33m", 0x17, false, false, 0x16, false, false},
      {"\033[34m", 0x17, false, false, 0x11, false, false},
      {"\033[35m", 0x17, false, false, 0x15, false, false},
      {"\033[36m", 0x17, false, false, 0x13, false, false},
      {"\033[37m", 0x10, false, false, 0x17, false, false},
      {"\033[40m", 0x17, false, false, 0x07, false, false},
      {"\033[41m", 0x07, false, false, 0x47, false, false},
      {"\033[43m", 0x07, false, false, 0x67, false, false},
      {"\033[44m", 0x07, false, false, 0x17, false, false},
      {"\033[46m", 0x07, false, false, 0x37, false, false},
      {"\033[47m", 0x07, false, false, 0x77, false, false},
      // Bold and blink already in the attribute are kept, not applied twice.
      {"\033[44m", 0x0E, true, false, 0x1E, true, false},
      {"\033[32m", 0x9E, true, true, 0x9A, true, true},
      {"\033[1m", 0x0C, true, false, 0x0C, true, false},
      {"\033[0;1;5;36;41m", 0x07, false, false, 0xCB, true, true},
      {"\033[;5m", 0x1E, false, false, 0x87, false, true},  // empty part resets
      {"\033[2;3;38;48;99m", 0x1E, false, false, 0x1E, false, false},  // ignored
      {"\033[300m", 0x07, false, false, 0x17, false, false},  // 300 mod 256 = 44
      // Attributes chosen elsewhere without the bits the flags promise: bold
      // never carries into the background nor borrows from it.
      {"\033[1m", 0x0E, false, false, 0x0E, true, false},
      {"\033[44m", 0x07, true, false, 0x1F, true, false},
      {"\033[5m", 0x80, false, false, 0x80, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Reset({1, 1}, c.attribute_before);
    // Set after Reset, which clears both flags. They need not agree with the attribute: some rows
    // start with a bold bit and no flag, or the reverse.
    DoorSession.BoldOn = c.bold_before;
    DoorSession.BlinkOn = c.blink_before;
    SendAnsi(c.text, 0);
    EXPECT_EQ(console().Attribute(), c.attribute);
    EXPECT_EQ(DoorSession.BoldOn, c.bold);
    EXPECT_EQ(DoorSession.BlinkOn, c.blink);
    ExpectCursor({1, 1});
  }
}

// The codes take up no cells: a, b and c stand side by side, and only b carries the bold yellow on
// blue.
TEST_F(AnsiAvatarTest, ColoursApplyToTheTextThatFollows) {
  Reset({1, 1});
  SendAnsi("a\033[1;33;44mb\033[0mc", 0);
  EXPECT_EQ(RowFrom(1, 1, 4), "abc ");
  EXPECT_EQ(console().AttributeAt(1, 1), 0x07);
  EXPECT_EQ(console().AttributeAt(2, 1), 0x1E);
  EXPECT_EQ(console().AttributeAt(3, 1), 0x07);
}

// The saved place lives in DoorSession, not in the call, so ESC[u in a second SendAnsi finds what
// ESC[s stored in the first.
TEST_F(AnsiAvatarTest, SavedCursorPersistsAcrossCalls) {
  SendAnsi("\033[5;10H\033[s\033[1;1H", 0);
  EXPECT_EQ(DoorSession.SavedCursorX, 10);
  EXPECT_EQ(DoorSession.SavedCursorY, 5);
  SendAnsi("x\033[u", 0);
  ExpectCursor({10, 5});
  // Nothing saved yet in a fresh run: the defaults are column 1, row 1.
  DoorSession.SavedCursorX = 1;
  DoorSession.SavedCursorY = 1;
  // The cursor still stands at (10,5) from the step before, so reaching (1,1) shows that the saved
  // values were used.
  SendAnsi("\033[u", 0);
  ExpectCursor({1, 1});
}

TEST_F(AnsiAvatarTest, LiteralAndRunOnSequences) {
  struct Case {
    const char* what;
    std::string text;
    std::string row_one;  // row 1 afterwards, from a cleared window at (1,1); blanks follow
    Position cursor;
  };
  // A sequence that the text ends before finishing is drawn as plain characters: "ab" and the five
  // of ESC[1;3 leave the cursor in column 8. In ESC ESC [ the first ESC is drawn in column 2 and
  // the second starts a move of three, from 3 to 6. An ESC inside a sequence is collected with it;
  // the parameter is then no number and C moves by one.
  const Case kCases[] = {
      // ?7h is collected; the H of Hello ends it as a placement to (1,1).
      {"other final runs on", "ab\033[?7hHello", "ello", {5, 1}},
      {"unfinished at the end", "ab\033[1;3", "ab\x1b[1;3", {8, 1}},
      {"ESC [ alone at the end", "ab\033[", "ab\x1b[", {5, 1}},
      {"lone ESC at the end", "ab\033", "ab\x1b", {4, 1}},
      {"ESC not followed by [", "a\033(b", "a\x1b(b", {5, 1}},
      {"ESC ESC [", "a\033\033[3C", "a\x1b", {6, 1}},
      {"ESC collected inside", "a\033[2\033[Cb", "a b", {4, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset({1, 1});
    SendAnsi(c.text, 0);
    std::string expected = c.row_one;
    // Padding to 12 makes the comparison also prove that nothing was drawn after the expected
    // text.
    expected.resize(12, ' ');
    EXPECT_EQ(RowFrom(1, 1, 12), expected);
    ExpectCursor(c.cursor);
    EXPECT_EQ(sim_.fossil.Sent(), c.text);
  }
}

// The text goes to the caller unchanged and each line end as CR LF; the console shows "Hi", rings
// once and moves down two rows, from 1 to 3.
TEST_F(AnsiAvatarTest, ConsoleFirstThenRawTextAndLineEndsOnBothSides) {
  Reset({1, 1});
  DoorSession.LocalBell = false;  // not applied on this path
  const int bells_before = sim_.console.Bells();
  SendAnsi("\033[1;33mHi\a", 2);
  EXPECT_EQ(sim_.fossil.Sent(), "\033[1;33mHi\a\r\n\r\n");
  EXPECT_EQ(RowFrom(1, 1, 3), "Hi ");
  EXPECT_EQ(sim_.console.Bells(), bells_before + 1);
  ExpectCursor({1, 3});

  // A count of zero or less adds no line end.
  for (const std::int16_t count : {std::int16_t{0}, std::int16_t{-3}}) {
    SCOPED_TRACE(count);
    Reset({1, 1});
    SendAnsi("x", count);
    EXPECT_EQ(sim_.fossil.Sent(), "x");
    ExpectCursor({2, 1});
  }
}

TEST_F(AnsiAvatarTest, LocalOutputOffLeavesTheConsoleAndFlagsAlone) {
  struct Case {
    const char* what;
    GraphicsMode mode;
    // Both writers share this signature, so one loop body can test either.
    void (*send)(const Text&, std::int16_t);
    std::string text;
  };
  // Each text would clear the screen, change colour and blink, move the cursor and write, and the
  // ANSI one would also save the cursor; any of it reaching the console fails a check below.
  const Case kCases[] = {
      {"ansi", GraphicsMode::Ansi, SendAnsi, "\033[2J\033[1;5;44m\033[5;5H\033[sHello"},
      {"avatar", GraphicsMode::Avatar, SendAvatar, "\x0c\x16\x01\x1e\x16\x02\x16\x08\x05\x05Hello"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The mode has to match the writer, which otherwise refuses and sends nothing.
    DoorSession.GraphicsMode = c.mode;
    Reset({3, 7}, 0x1E);
    console().Write("keep");
    // A place other than the (5,5) that ESC[s in the ANSI text would store.
    DoorSession.SavedCursorX = 9;
    DoorSession.SavedCursorY = 8;
    // Declared with plain auto, so this is a copy of the memory and not a view that would change
    // along with it.
    const auto screen = console().ScreenMemory();
    DoorSession.LocalOutputEnabled = false;
    c.send(c.text, 2);
    // Switched on again at once, so the next row starts with local output.
    DoorSession.LocalOutputEnabled = true;
    EXPECT_EQ(sim_.fossil.Sent(), c.text + "\r\n\r\n");
    EXPECT_TRUE(console().ScreenMemory() == screen);
    // Where "keep" ended: four characters from column 3 on.
    ExpectCursor({7, 7});
    EXPECT_EQ(console().Attribute(), 0x1E);
    EXPECT_FALSE(DoorSession.BoldOn);
    EXPECT_FALSE(DoorSession.BlinkOn);
    EXPECT_EQ(DoorSession.SavedCursorX, 9);
    EXPECT_EQ(DoorSession.SavedCursorY, 8);
  }
}

TEST_F(AnsiAvatarTest, WritersRefuseOutsideTheirMode) {
  struct Case {
    const char* what;
    GraphicsMode mode;
    void (*send)(const Text&, std::int16_t);
    DoorError expected;
  };
  // The known modes that do not fit give an error. A mode value outside the three known ones also
  // sends and draws nothing, but leaves DoorError at Ok.
  const Case kCases[] = {
      {"ansi in avatar", GraphicsMode::Avatar, SendAnsi, DoorError::NotInThisMode},
      {"ansi in plain", GraphicsMode::Plain, SendAnsi, DoorError::NotInThisMode},
      {"avatar in ansi", GraphicsMode::Ansi, SendAvatar, DoorError::NotInThisMode},
      {"avatar in plain", GraphicsMode::Plain, SendAvatar, DoorError::NotInThisMode},
      {"ansi, mode 3", GraphicsMode{3}, SendAnsi, DoorError::Ok},
      {"avatar, mode 200", GraphicsMode{200}, SendAvatar, DoorError::Ok},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorSession.GraphicsMode = c.mode;
    Reset({3, 7});
    const auto screen = console().ScreenMemory();
    c.send("\x0c\033[2Jtext", 1);
    EXPECT_EQ(DoorSession.DoorError, c.expected);
    // A refused call also leaves out the line end it was asked for.
    EXPECT_EQ(sim_.fossil.Sent(), "");
    EXPECT_TRUE(console().ScreenMemory() == screen);
    ExpectCursor({3, 7});
  }
}

// Both writers check that the session is open; nothing reaches the caller or the screen.
TEST_F(AnsiAvatarTest, NothingBeforeTheSessionIsOpen) {
  DoorSession.SessionOpen = false;
  for (auto* send : {SendAnsi, SendAvatar}) {
    // Puts DoorError back to Ok, so the error seen below comes from this call and not from the
    // writer before it.
    Reset({3, 7});
    const auto screen = console().ScreenMemory();
    send("\x0c\033[2Jtext", 1);
    EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
    EXPECT_EQ(sim_.fossil.Sent(), "");
    EXPECT_TRUE(console().ScreenMemory() == screen);
  }
}

// The base constructor has already opened an ANSI session by the time this one runs, so the
// session is opened a second time, now in AVATAR mode.
class AvatarTest : public AnsiAvatarTest {
 protected:
  AvatarTest() { Open(GraphicsMode::Avatar); }
};

TEST_F(AvatarTest, Codes) {
  struct Case {
    const char* what;
    std::string text;
    std::uint8_t attribute_before;
    std::uint8_t attribute;
    Position cursor;
    std::string row_twelve;  // columns 38-45 afterwards; "abcdefgh" stood there
  };
  // The cursor starts on the c, in column 40. Placement gives row, then column: 05 0A is row 5,
  // column 10, and 19 0A asks for row 25, under the status line. An unknown code is drawn along
  // with its lead-in, so 16 41 covers c and d and ends in column 42. Repeating "-" three times
  // covers c to e. Some expected rows are split into two literals because a hex escape would
  // swallow a following A or f as a further digit.
  const Case kCases[] = {
      {"attribute", "\x16\x01\x1e", 0x07, 0x1E, {40, 12}, "abcdefgh"},
      {"attribute with blink", "\x16\x01\x9e", 0x07, 0x9E, {40, 12}, "abcdefgh"},
      {"blink", "\x16\x02", 0x1E, 0x9E, {40, 12}, "abcdefgh"},
      {"blink when blinking", "\x16\x02", 0x9E, 0x9E, {40, 12}, "abcdefgh"},
      {"up", "\x16\x03", 0x07, 0x07, {40, 11}, "abcdefgh"},
      {"down", "\x16\x04", 0x07, 0x07, {40, 13}, "abcdefgh"},
      {"left", "\x16\x05", 0x07, 0x07, {39, 12}, "abcdefgh"},
      {"right", "\x16\x06", 0x07, 0x07, {41, 12}, "abcdefgh"},
      {"clear to end of line", "\x16\x07", 0x07, 0x07, {40, 12}, "ab      "},
      {"place", "\x16\x08\x05\x0a", 0x07, 0x07, {10, 5}, "abcdefgh"},
      {"place off the window", "\x16\x08\x19\x0a", 0x07, 0x07, {40, 12}, "abcdefgh"},
      {"other code", "\x16\x41", 0x07, 0x07, {42, 12}, "ab\x16" "Aefgh"},
      {"lead-in twice", "\x16\x16\x01", 0x07, 0x07, {43, 12}, "ab\x16\x16\x01" "fgh"},
      {"repeat", "\x19-\x03", 0x07, 0x07, {43, 12}, "ab---fgh"},
      {"repeat none", "\x19-\x00", 0x07, 0x07, {40, 12}, "abcdefgh"},
      // Cut off by the end of the text: dropped on the console.
      {"cut lead-in", "\x16", 0x07, 0x07, {40, 12}, "abcdefgh"},
      {"cut attribute", "\x16\x01", 0x07, 0x07, {40, 12}, "abcdefgh"},
      {"cut placement", "\x16\x08\x05", 0x07, 0x07, {40, 12}, "abcdefgh"},
      {"cut repeat", "\x19", 0x07, 0x07, {40, 12}, "abcdefgh"},
      {"cut repeat count", "\x19-", 0x07, 0x07, {40, 12}, "abcdefgh"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset({38, 12});
    console().Write("abcdefgh");
    console().PlaceCursor(40, 12);
    console().SetAttribute(c.attribute_before);
    DoorSession.BlinkOn = false;
    SendAvatar(c.text, 0);
    EXPECT_EQ(console().Attribute(), c.attribute);
    ExpectCursor(c.cursor);
    EXPECT_EQ(RowFrom(12, 38, 8), c.row_twelve);
    // The caller receives each code untouched, also one that is cut off and dropped on the
    // console.
    EXPECT_EQ(sim_.fossil.Sent(), c.text);
    EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  }
}

// The flag is the one ESC[5m sets; the table above checks only the attribute bit.
TEST_F(AvatarTest, BlinkCodeSetsBlinkOn) {
  SendAvatar("\x16\x02", 0);
  EXPECT_TRUE(DoorSession.BlinkOn);
}

// Starts in 0x1E to show that the form feed sets 0x03 itself, both for the blanks it leaves and
// for the text after it.
TEST_F(AvatarTest, FormFeedClearsInCyan) {
  Reset({5, 5}, 0x1E);
  console().Write("text");
  SendAvatar("\x0cok", 0);
  EXPECT_EQ(RowFrom(1, 1, 3), "ok ");
  EXPECT_EQ(RowFrom(5, 5, 4), "    ");
  EXPECT_EQ(console().AttributeAt(5, 5), 0x03);
  EXPECT_EQ(console().AttributeAt(1, 1), 0x03);
  ExpectCursor({3, 1});
}

// The character is C4, 196, and the count 50 hex, 80, a full row from column 1. The caller gets
// the three bytes of the code and not the 80 characters.
TEST_F(AvatarTest, RepeatFillsARowOf196) {
  Reset({1, 3});
  SendAvatar("\x19\xc4\x50", 1);
  EXPECT_EQ(std::string(console().RowText(3)), std::string(80, '\xc4'));
  EXPECT_EQ(sim_.fossil.Sent(), "\x19\xc4\x50\r\n");
  // 80 columns wrap to row 4; the line end moves on to row 5.
  ExpectCursor({1, 5});
}

}  // namespace
}  // namespace kit
