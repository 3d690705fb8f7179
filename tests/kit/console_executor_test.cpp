// The console executor on a console and a screen state of its own, apart from the session's.
#include "kit/console_executor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/door_session.h"
#include "platform/console.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"

namespace kit {
namespace {

// The installed console is a bystander: every effect must land on console_.
class ConsoleExecutorTest : public ::testing::Test {
 protected:
  // Both cursors start at the same place, so an effect on the wrong console shows up as a
  // difference from 40,12. The session state is cleared as well, because a later test checks that
  // the executor leaves it alone.
  ConsoleExecutorTest() {
    DoorSession = {};
    platform::Installed() = sim_.Services();
    sim_.console.PlaceCursor(40, 12);
    console_.PlaceCursor(40, 12);
  }
  // The body runs before the members are destroyed, so the installed services are cleared while
  // sim_ still exists.
  ~ConsoleExecutorTest() override { platform::Installed() = {}; }

  platform::SimPlatform sim_;
  platform::Console console_;
  LocalScreenState state_;
  // Has to stay below console_ and state_: members are initialised in the order they are declared,
  // and the executor is built from both.
  ConsoleExecutor executor_{console_, state_};
};

TEST_F(ConsoleExecutorTest, MovesTheConsoleItIsGiven) {
  struct Case {
    const char* what;
    std::function<void(ConsoleExecutor&)> act;
    std::uint8_t column;
    std::uint8_t row;
  };
  // The ANSI moves take a count and the AVATAR moves take none; both sets are overloads on the
  // same executor. A count of 0 moves nothing here, since turning 0 into 1 is left to the ANSI
  // parser. Moving back 200 stops at column 1. Printing moves the cursor on by one column per
  // character, so five repeats go from 40 to 45.
  const Case kCases[] = {
      {"ansi up", [](ConsoleExecutor& e) { e.CursorUp(3); }, 40, 9},
      {"ansi down", [](ConsoleExecutor& e) { e.CursorDown(3); }, 40, 15},
      {"ansi forward", [](ConsoleExecutor& e) { e.CursorForward(3); }, 43, 12},
      {"ansi back", [](ConsoleExecutor& e) { e.CursorBack(3); }, 37, 12},
      {"ansi back past the edge", [](ConsoleExecutor& e) { e.CursorBack(200); }, 1, 12},
      {"ansi zero count", [](ConsoleExecutor& e) { e.CursorUp(0); }, 40, 12},
      {"ansi position", [](ConsoleExecutor& e) { e.CursorPosition(10, 5); }, 10, 5},
      {"avatar up", [](ConsoleExecutor& e) { e.CursorUp(); }, 40, 11},
      {"avatar down", [](ConsoleExecutor& e) { e.CursorDown(); }, 40, 13},
      {"avatar left", [](ConsoleExecutor& e) { e.CursorLeft(); }, 39, 12},
      {"avatar right", [](ConsoleExecutor& e) { e.CursorRight(); }, 41, 12},
      {"avatar place", [](ConsoleExecutor& e) { e.PlaceCursor(10, 5); }, 10, 5},
      {"print", [](ConsoleExecutor& e) { e.Print('x'); }, 41, 12},
      {"repeat", [](ConsoleExecutor& e) { e.Repeat('-', 5); }, 45, 12},
  };
  const auto bystander = sim_.console.ScreenMemory();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each row counts from 40,12, so its expected position does not depend on the row before.
    console_.PlaceCursor(40, 12);
    c.act(executor_);
    EXPECT_EQ(console_.CursorColumn(), c.column);
    EXPECT_EQ(console_.CursorRow(), c.row);
    EXPECT_EQ(sim_.console.CursorColumn(), 40);
    EXPECT_EQ(sim_.console.CursorRow(), 12);
    EXPECT_TRUE(sim_.console.ScreenMemory() == bystander);
  }
}

// A move down past the window is dropped whole, not shortened to the last row: the cursor stays on
// 20 and does not go to 24. The second move, 20 + 4 = 24, just reaches the last row and is carried
// out.
TEST_F(ConsoleExecutorTest, RelativeMovesStayInsideASmallerWindow) {
  console_.SetWindow(1, 1, 80, 24);
  console_.PlaceCursor(40, 20);
  executor_.CursorDown(10);  // row 25 lies outside the window: ignored
  EXPECT_EQ(console_.CursorRow(), 20);
  executor_.CursorDown(4);
  EXPECT_EQ(console_.CursorRow(), 24);
}

TEST_F(ConsoleExecutorTest, KeepsItsFlagsAndSavedCursorInTheStateGiven) {
  // Differs from the 10,5 saved below, so a save that went to the session would be noticed.
  DoorSession.SavedCursorX = 7;
  DoorSession.SavedCursorY = 7;
  console_.SetAttribute(0x07);
  // Starting from 0x07, 1 adds 0x08 for bold, 5 adds 0x80 for blink and 44 sets background 0x10,
  // which together make 0x9F.
  const std::array<std::uint8_t, 3> bold_blink_blue = {1, 5, 44};
  executor_.SelectGraphicRendition(bold_blink_blue);
  EXPECT_EQ(console_.Attribute(), 0x9F);
  EXPECT_TRUE(state_.BoldOn);
  EXPECT_TRUE(state_.BlinkOn);

  console_.PlaceCursor(10, 5);
  executor_.SaveCursor();
  EXPECT_EQ(state_.SavedCursorX, 10);
  EXPECT_EQ(state_.SavedCursorY, 5);
  // Moves away first, so that the position checked below can only come from the restore.
  console_.PlaceCursor(1, 1);
  executor_.RestoreCursor();
  EXPECT_EQ(console_.CursorColumn(), 10);
  EXPECT_EQ(console_.CursorRow(), 5);

  // The flags count in the next rendition: bold and blink are taken out first.
  const std::array<std::uint8_t, 1> green = {32};
  // Only the foreground changes, from 7 to 2. Background 0x10 stays and the two flags are put
  // back: 0x80 + 0x10 + 0x08 + 0x02 = 0x9A.
  executor_.SelectGraphicRendition(green);
  EXPECT_EQ(console_.Attribute(), 0x9A);

  const std::array<std::uint8_t, 1> reset = {0};
  executor_.SelectGraphicRendition(reset);
  EXPECT_FALSE(state_.BoldOn);
  EXPECT_FALSE(state_.BlinkOn);
  // The reset has brought the attribute back to 0x07, so blink alone makes it 0x87. This AVATAR
  // call sets the same BlinkOn that the ANSI rendition uses.
  executor_.Blink();
  EXPECT_TRUE(state_.BlinkOn);
  EXPECT_EQ(console_.Attribute(), 0x87);

  // None of the steps above may have reached the session or the installed console.
  EXPECT_FALSE(DoorSession.BoldOn);
  EXPECT_FALSE(DoorSession.BlinkOn);
  EXPECT_EQ(DoorSession.SavedCursorX, 7);
  EXPECT_EQ(DoorSession.SavedCursorY, 7);
  EXPECT_EQ(sim_.console.Attribute(), 0x07);
}

TEST_F(ConsoleExecutorTest, ClearsOnlyTheConsoleItIsGiven) {
  sim_.console.Write("keep");
  console_.Write("gone");
  const auto bystander = sim_.console.ScreenMemory();
  executor_.ClearScreen();
  // RowText counts from 0, so offset 39 is column 40, where the text was written.
  EXPECT_EQ(std::string(console_.RowText(12).substr(39, 4)), "    ");
  // Cleared cells take attribute 0x03, not the one the text was written with.
  EXPECT_EQ(console_.AttributeAt(40, 12), 0x03);
  EXPECT_EQ(console_.CursorColumn(), 1);
  EXPECT_TRUE(sim_.console.ScreenMemory() == bystander);
}

}  // namespace
}  // namespace kit
