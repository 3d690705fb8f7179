// Tests of the output channel.
#include "kit/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/status_line.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Checks what each output call does to the two sides of a session: the simulated console, with its
// text, cursor and bell, and the FOSSIL driver, with the bytes sent and the port used. Most tests
// open a session by hand, which draws the status bar and so limits the window to rows 1 to 23,
// then make one call and compare both sides. The DoorSession record steers the calls through its
// rate, port, graphics mode and output switches, and takes their outcome in DoorError.
class OutputTest : public testing_support::KitTest {
 protected:
  // A session as OpenSession leaves it, set up by hand: the bar on row 25, the
  // window above it, nothing sent yet.
  void OpenByHand(std::int32_t rate, GraphicsMode mode = GraphicsMode::Ansi,
                  std::int32_t port = 1) {
    DoorSession.SessionOpen = true;
    DoorSession.BaudRate = rate;
    DoorSession.ComPort = port;
    DoorSession.GraphicsMode = mode;
    // Rate 0 stands for a local session, the only kind that starts with the console bell on. Tests
    // that need another setting change it after this call.
    DoorSession.LocalBell = rate == 0;
    // Drawn only once the record is filled in, and before any test output, because the first
    // output of an open session would otherwise draw the bar itself. With the bar on row 25 and
    // one gap row, the window ends at 25 - 1 - 1 = 23.
    DrawStatusLine();
    sim_.fossil.ClearSent();
  }

  void FillWindowRows(char character) {
    for (std::uint8_t row = 1; row <= 23; ++row) {
      sim_.console.PlaceCursor(1, row);
      sim_.console.Write(std::string(80, character));
    }
    sim_.console.PlaceCursor(1, 1);
  }
};

TEST_F(OutputTest, SendTextGoesToTheConsoleAndToTheDriverPort) {
  OpenByHand(2400, GraphicsMode::Ansi, 3);
  sim_.console.PlaceCursor(4, 2);
  SendText("Hello");
  EXPECT_EQ(sim_.console.RowText(2).substr(3, 6), "Hello ");
  EXPECT_EQ(sim_.console.CursorColumn(), 9);
  EXPECT_EQ(sim_.fossil.Sent(), "Hello");
  // One driver call for each of the five characters. The console cursor moves from column 4 to 4 +
  // 5 = 9.
  ASSERT_EQ(sim_.fossil.Calls().size(), 5u);
  for (const auto& call : sim_.fossil.Calls()) {
    EXPECT_EQ(call.function, 0x01);
    EXPECT_EQ(call.port, 2);
  }
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
}

TEST_F(OutputTest, PortIsTheLow16BitsOfComPortLessOne) {
  struct Case {
    std::int32_t com_port;
    std::uint16_t port;
  };
  // The upper half of ComPort is ignored: 0x10001 has low bits 1 and gives port 0. Where the low
  // bits are 0, as in 0 and INT32_MIN, taking one away wraps round to 0xFFFF.
  const Case kCases[] = {{1, 0}, {2, 1}, {0x10001, 0}, {0, 0xFFFF}, {INT32_MIN, 0xFFFF}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.com_port);
    OpenByHand(2400, GraphicsMode::Ansi, c.com_port);
    // The call log keeps growing from case to case, so the new call is counted from here.
    const std::size_t before = sim_.fossil.Calls().size();
    SendText("x");
    ASSERT_EQ(sim_.fossil.Calls().size(), before + 1);
    EXPECT_EQ(sim_.fossil.Calls().back().port, c.port);
  }
}

TEST_F(OutputTest, BellReachesTheConsoleOnlyWithLocalBell) {
  for (const bool local_bell : {true, false}) {
    SCOPED_TRACE(local_bell ? "local bell" : "no local bell");
    OpenByHand(2400);
    // Has to follow OpenByHand, which turns the bell off for a rate of 2400.
    DoorSession.LocalBell = local_bell;
    const int bells = sim_.console.Bells();
    sim_.console.PlaceCursor(1, 1);
    SendText("a\ab");
    EXPECT_EQ(sim_.console.Bells() - bells, local_bell ? 1 : 0);
    // The bell takes up no column whether it sounds or is dropped, so 'a' and 'b' stand side by
    // side. The caller gets the bell byte either way.
    EXPECT_EQ(sim_.console.RowText(1).substr(0, 3), "ab ");
    EXPECT_EQ(sim_.fossil.Sent(), "a\ab");
  }
}

TEST_F(OutputTest, EachSideHasItsOwnSwitch) {
  OpenByHand(2400);
  DoorSession.LocalOutputEnabled = false;
  sim_.console.PlaceCursor(1, 1);
  SendLine("remote", 1);
  EXPECT_EQ(sim_.console.RowText(1), std::string(80, ' '));
  // With local output off, the line end is held back as well as the text, so the console cursor
  // does not move.
  EXPECT_EQ(sim_.console.CursorRow(), 1);
  EXPECT_EQ(sim_.fossil.Sent(), "remote\r\n");

  DoorSession.LocalOutputEnabled = true;
  DoorSession.RemoteOutputEnabled = false;
  const std::size_t calls = sim_.fossil.Calls().size();
  SendLine("local", 1);
  EXPECT_EQ(sim_.console.RowText(1).substr(0, 6), "local ");
  EXPECT_EQ(sim_.console.CursorRow(), 2);
  EXPECT_EQ(sim_.fossil.Calls().size(), calls);
}

TEST_F(OutputTest, LocalSessionNeverCallsTheDriver) {
  OpenByHand(0);
  // The remote switch is still on, so it must be the rate of 0 that keeps the driver out of it.
  ASSERT_TRUE(DoorSession.RemoteOutputEnabled);
  SendText("text\a");
  SendLine("line", 2);
  SendRemoteOnly("\033[1m", 1);
  ClearScreen();
  MoveCursor(10, 10);
  SetColour(0x1E);
  EXPECT_TRUE(sim_.fossil.Calls().empty());
  // The colour and the cursor column show that the local half of these calls did its work.
  EXPECT_EQ(sim_.console.Attribute(), 0x1E);
  EXPECT_EQ(sim_.console.CursorColumn(), 10);
}

TEST_F(OutputTest, SendLineWritesCountLineEndsOnBothSides) {
  struct Case {
    const char* text;
    std::int16_t count;
    const char* sent;
    std::uint8_t cursor_row;  // from row 3, column 5
    std::uint8_t cursor_column;
  };
  // A count of 0 or less writes no line end. -32768 is the lowest 16-bit value, where a loop
  // counting down to exactly 0 would not stop at once. From row 3, two line ends lead to row 5;
  // "ab" without one leaves the cursor at column 5 + 2 = 7.
  const Case kCases[] = {
      {"", 2, "\r\n\r\n", 5, 1},
      {"ab", 1, "ab\r\n", 4, 1},
      {"ab", 0, "ab", 3, 7},
      {"", 0, "", 3, 5},
      {"", -1, "", 3, 5},
      {"", -32768, "", 3, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " x" + std::to_string(c.count));
    OpenByHand(2400);
    sim_.console.PlaceCursor(5, 3);
    SendLine(c.text, c.count);
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
    EXPECT_EQ(sim_.console.CursorRow(), c.cursor_row);
    EXPECT_EQ(sim_.console.CursorColumn(), c.cursor_column);
  }
}

TEST_F(OutputTest, SendLineBeforeTheSessionOpensStillWritesItsLineEnds) {
  DoorSession.BaudRate = 2400;  // as the drop file leaves it
  DoorSession.ComPort = 1;
  sim_.console.PlaceCursor(5, 3);
  SendLine("refused", 2);
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
  // Only the text is refused. The line ends do not pass through the session check, so both sides
  // still get them and the cursor goes from row 3 to row 5.
  EXPECT_EQ(sim_.fossil.Sent(), "\r\n\r\n");
  EXPECT_EQ(sim_.console.RowText(3), std::string(80, ' '));
  EXPECT_EQ(sim_.console.CursorRow(), 5);
  EXPECT_EQ(sim_.console.CursorColumn(), 1);
}

TEST_F(OutputTest, SendRemoteOnlyLeavesTheConsoleAndRestoresItsSwitch) {
  // Starting with the switch off matters too: the call must put back the value it found, not
  // simply turn local output on.
  for (const bool local_output : {true, false}) {
    SCOPED_TRACE(local_output ? "local output on" : "local output off");
    OpenByHand(2400);
    DoorSession.LocalOutputEnabled = local_output;
    sim_.console.PlaceCursor(1, 1);
    const auto screen = sim_.console.ScreenMemory();
    SendRemoteOnly("\033[2J", 1);
    EXPECT_EQ(sim_.fossil.Sent(), "\033[2J\r\n");
    EXPECT_EQ(sim_.console.ScreenMemory(), screen);
    EXPECT_EQ(sim_.console.CursorRow(), 1);
    EXPECT_EQ(DoorSession.LocalOutputEnabled, local_output);
  }
}

TEST_F(OutputTest, ClearScreenClearsTheWindowAndSendsTheModesCode) {
  struct Case {
    GraphicsMode mode;
    bool local_output;
    std::string sent;
  };
  // The console window is cleared in every case, even with local output off or with a mode value
  // of 3, for which no code is sent.
  const Case kCases[] = {
      {GraphicsMode::Plain, true, "\f"},      {GraphicsMode::Ansi, true, "\033[2J\033[H"},
      {GraphicsMode::Avatar, true, "\f"},     {GraphicsMode{3}, true, ""},
      {GraphicsMode::Ansi, false, "\033[2J\033[H"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.mode) + (c.local_output ? 0 : 100));
    OpenByHand(2400, c.mode);
    DoorSession.LocalOutputEnabled = c.local_output;
    FillWindowRows('#');
    sim_.console.PlaceCursor(40, 12);
    ClearScreen();
    for (std::uint8_t row = 1; row <= 23; ++row) {
      EXPECT_EQ(sim_.console.RowText(row), std::string(80, ' ')) << "row " << int{row};
    }
    // The 'K' of the "KP:" label starts at column 61 of the bar.
    EXPECT_EQ(sim_.console.CharAt(61, 25), 'K');  // the bar lies outside the window
    EXPECT_EQ(sim_.console.CursorRow(), 1);
    EXPECT_EQ(sim_.console.CursorColumn(), 1);
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
    EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  }
}

TEST_F(OutputTest, MoveCursorSendsTheModesCodeAndPlacesTheConsoleCursor) {
  struct Case {
    GraphicsMode mode;
    bool local_output;
    std::string sent;
    bool moves;
    DoorError error;
  };
  // MoveCursor takes the column first, but both codes carry the row first: 23, 5 becomes "5;23" in
  // ANSI and the bytes 0x05, 0x17 in Avatar. Plain mode has no code for it and reports
  // NotInThisMode. Mode value 3 does nothing either but ends with Ok, so the error of the case
  // before it is not carried over.
  const Case kCases[] = {
      {GraphicsMode::Ansi, true, "\033[5;23H", true, DoorError::Ok},
      {GraphicsMode::Ansi, false, "\033[5;23H", true, DoorError::Ok},
      {GraphicsMode::Avatar, true, std::string("\x16\x08\x05\x17", 4), true, DoorError::Ok},
      {GraphicsMode::Plain, true, "", false, DoorError::NotInThisMode},
      {GraphicsMode{3}, true, "", false, DoorError::Ok},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.mode) + (c.local_output ? 0 : 100));
    OpenByHand(2400, c.mode);
    DoorSession.LocalOutputEnabled = c.local_output;
    sim_.console.PlaceCursor(2, 2);
    MoveCursor(23, 5);
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
    EXPECT_EQ(sim_.console.CursorColumn(), c.moves ? 23 : 2);
    EXPECT_EQ(sim_.console.CursorRow(), c.moves ? 5 : 2);
    EXPECT_EQ(DoorSession.DoorError, c.error);
  }
}

TEST_F(OutputTest, MoveCursorWritesRowAndColumnWithoutLeadingZeros) {
  OpenByHand(2400);
  MoveCursor(1, 1);
  MoveCursor(80, 23);
  EXPECT_EQ(sim_.fossil.Sent(), "\033[1;1H\033[23;80H");
  EXPECT_EQ(sim_.console.CursorColumn(), 80);
  EXPECT_EQ(sim_.console.CursorRow(), 23);
  // Off the window: the caller gets the code, the console cursor stays.
  MoveCursor(10, 25);
  EXPECT_EQ(sim_.console.CursorRow(), 23);
  EXPECT_EQ(sim_.console.CursorColumn(), 80);
}

TEST_F(OutputTest, MoveCursorByClampsToTheScreenWithinTheWindow) {
  struct Case {
    const char* what;
    std::uint8_t window_bottom;
    std::uint8_t column, row;  // start
    std::uint8_t count;
    char direction;
    std::uint8_t expected_column, expected_row;
    DoorError error;
  };
  // The target is first held to columns 1 to 80 and rows 1 to 25, then placed only if it lies in
  // the window. Down 200 from row 10 is cut to 25: with the window ending at 25 the cursor goes
  // there, with it ending at 23 the cursor stays on row 10 and does not stop at 23. Right 255 from
  // column 3 makes 258, which would wrap to 2 in a byte, so the sum needs a wider type to end at
  // 80.
  const Case kCases[] = {
      {"left past the edge", 25, 3, 10, 5, 'L', 1, 10, DoorError::NotInThisMode},
      {"down to row 25", 25, 3, 10, 200, 'd', 3, 25, DoorError::NotInThisMode},
      {"row 25 outside the window", 23, 3, 10, 200, 'd', 3, 10, DoorError::NotInThisMode},
      {"count 0", 25, 3, 10, 0, 'R', 3, 10, DoorError::NotInThisMode},
      {"up", 25, 3, 10, 4, 'u', 3, 6, DoorError::NotInThisMode},
      {"up past the top", 25, 3, 10, 255, 'U', 3, 1, DoorError::NotInThisMode},
      {"right", 25, 3, 10, 7, 'r', 10, 10, DoorError::NotInThisMode},
      {"right past the edge", 25, 3, 10, 255, 'R', 80, 10, DoorError::NotInThisMode},
      {"down", 25, 3, 10, 2, 'D', 3, 12, DoorError::NotInThisMode},
      {"left", 25, 9, 10, 2, 'l', 7, 10, DoorError::NotInThisMode},
      {"unknown letter", 25, 3, 10, 2, 'x', 3, 10, DoorError::BadDirection},
      {"no letter", 25, 3, 10, 2, '\0', 3, 10, DoorError::BadDirection},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sim_.console.SetWindow(1, 1, 80, c.window_bottom);
    sim_.console.PlaceCursor(c.column, c.row);
    // No session is needed, and success leaves the previous outcome alone.
    DoorSession.DoorError = DoorError::NotInThisMode;
    MoveCursorBy(c.count, c.direction);
    EXPECT_EQ(sim_.console.CursorColumn(), c.expected_column);
    EXPECT_EQ(sim_.console.CursorRow(), c.expected_row);
    EXPECT_EQ(DoorSession.DoorError, c.error);
  }
  // These moves are local only: a caller's cursor is not told about them.
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(OutputTest, GuardedOperationsDoNothingBeforeTheSessionOpens) {
  struct Case {
    const char* what;
    void (*run)();
  };
  const Case kCases[] = {
      {"SendText", [] { SendText("hello"); }},
      {"SendRemoteOnly", [] { SendRemoteOnly("hello", 0); }},
      {"ClearScreen", [] { ClearScreen(); }},
      {"MoveCursor", [] { MoveCursor(10, 10); }},
  };
  // Rate, port and mode are all set as for a remote caller, so the closed session is the only
  // thing left to stop the calls.
  DoorSession.BaudRate = 2400;
  DoorSession.ComPort = 1;
  DoorSession.GraphicsMode = GraphicsMode::Ansi;
  sim_.console.PlaceCursor(1, 1);
  sim_.console.Write("keep");
  const auto screen = sim_.console.ScreenMemory();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Cleared before each run so that the error must come from this case and not from the one
    // before.
    DoorSession.DoorError = DoorError::Ok;
    c.run();
    EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
    EXPECT_EQ(sim_.console.ScreenMemory(), screen);
    EXPECT_EQ(sim_.console.CursorColumn(), 5);
    EXPECT_EQ(sim_.console.CursorRow(), 1);
    EXPECT_TRUE(sim_.fossil.Calls().empty());
  }
}

TEST_F(OutputTest, FirstGuardedOutputDrawsTheStatusLineBeforeWriting) {
  DoorSession.SessionOpen = true;
  DoorSession.UserName = "Test Caller";
  DoorSession.UserAlias = "Test Caller";
  // The cursor starts on the row where the bar will go. Drawing the bar first shrinks the window
  // to end at row 23 and brings the cursor into it, so 'x' lands on row 23. Written before the
  // bar, it would have landed on row 25.
  sim_.console.PlaceCursor(1, 25);
  SendText("x");
  EXPECT_EQ(DoorSession.DrawnStatusRow, 25);
  EXPECT_EQ(sim_.console.WindowBottom(), 23);
  EXPECT_EQ(sim_.console.CharAt(1, 23), 'x');
  // The user name starts at column 2 of the bar, after one space.
  EXPECT_EQ(sim_.console.CharAt(2, 25), 'T');
}

}  // namespace
}  // namespace kit
