// Tests of the ends of a session.
#include "kit/session_end.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kit/door_session.h"
#include "kit/session.h"
#include "tests/support/call_watching_fossil.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::CallWatchingFossil;
using testing_support::Functions;
using testing_support::KitTest;
using testing_support::RunToExit;

// The ends of a session run to a program exit, so the tests start them through RunToExit, which
// hands back the exit code, and afterwards read what the simulated driver, clock and console
// recorded. Tests that compare sent bytes call ClearSent after opening, so only the end's own
// output is compared.
class SessionEndTest : public KitTest {
 protected:
  void OpenRemote() { OpenSession(1, 2400, "Test Caller", "Tester", 3600, GraphicsMode::Ansi, 25); }
};

// Hours take at least two digits but are not capped: 360000 seconds gives 100 hours. The lowest
// 32-bit value has no positive counterpart in 32 bits, so its magnitude, 2147483648, must be
// formed in another type; it splits into 596523 hours, 14 minutes and 8 seconds.
TEST_F(SessionEndTest, TimeLeftText) {
  const std::pair<std::int32_t, const char*> kCases[] = {
      {0, "00:00:00"},
      {-5, "-00:00:05"},
      {3725, "01:02:05"},
      {59999, "16:39:59"},
      {360000, "100:00:00"},
      {std::numeric_limits<std::int32_t>::min(), "-596523:14:08"},
  };
  for (const auto& [seconds, text] : kCases) {
    SCOPED_TRACE(seconds);
    DoorSession.SecondsLeft = seconds;
    EXPECT_EQ(TimeLeftText().View(), text);
  }
}

TEST_F(SessionEndTest, InactivityEndsWithItsMessageOnBothSidesAndReleasesThePort) {
  OpenRemote();
  DoorSession.GraphicsMode = GraphicsMode::Plain;  // SetColour then sends nothing
  sim_.fossil.ClearSent();
  // The call record also holds the calls made while opening, so the end's calls are judged against
  // this count.
  const std::size_t calls_before = sim_.fossil.Calls().size();
  EXPECT_EQ(RunToExit([] { OnInactivity(); }), 0);
  EXPECT_EQ(sim_.fossil.Sent(), "\r\n* Keyboard inactivity timeout!\r\n");
  const std::vector<std::uint8_t> functions = Functions(sim_.fossil);
  // The message's 01h calls, then flush and release.
  ASSERT_GE(functions.size(), calls_before + 2);
  EXPECT_EQ(functions[functions.size() - 2], 0x08);
  EXPECT_EQ(functions.back(), 0x05);
  // The last wait is the half second between flush and release, which gives the flushed text time
  // to go out.
  EXPECT_EQ(sim_.clock.Delays().back(), 500u);
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim_.console.AttributeAt(1, 25), 0x07);
  EXPECT_EQ(sim_.console.AttributeAt(80, 25), 0x07);
  // Only the foreground is checked, since the end sets light grey and leaves the background as it
  // was.
  EXPECT_EQ(sim_.console.Attribute() & 0x0F, 7);
}

TEST_F(SessionEndTest, InactivityMessageIsLightRedInAnsi) {
  OpenRemote();
  sim_.fossil.ClearSent();
  EXPECT_EQ(RunToExit([] { OnInactivity(); }), 0);
  EXPECT_EQ(sim_.fossil.Sent(), "\033[1;31;40m\r\n* Keyboard inactivity timeout!\r\n");
}

TEST_F(SessionEndTest, LostCarrierShowsItsMessageLocallyOnlyAndLeavesThePortAlone) {
  OpenRemote();
  sim_.fossil.ClearSent();
  const std::size_t calls_before = sim_.fossil.Calls().size();
  // The message starts with a line break, so it appears on the row below this one.
  const std::uint8_t row = sim_.console.ScreenCursorRow();
  sim_.console.SetAttribute(0x1E);  // yellow on blue
  EXPECT_EQ(RunToExit([] { OnCarrierLost(); }), 0);
  EXPECT_EQ(sim_.fossil.Sent(), "");
  EXPECT_EQ(sim_.fossil.Calls().size(), calls_before);
  EXPECT_FALSE(DoorSession.FossilActive);
  EXPECT_EQ(sim_.console.RowText(static_cast<std::uint8_t>(row + 1)).substr(0, 15), "* Lost Carrier!");
  // The low four bits are the foreground: 0x1E becomes 0x1C, where 12 is light red and the blue
  // background 1 stays.
  EXPECT_EQ(sim_.console.AttributeAt(1, static_cast<std::uint8_t>(row + 1)) & 0x0F, 12);
  EXPECT_EQ(sim_.console.AttributeAt(1, static_cast<std::uint8_t>(row + 1)), 0x1C);  // background kept
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
}

TEST_F(SessionEndTest, TimeLimitWritesItsLinesFromTheCursor) {
  OpenRemote();
  DoorSession.GraphicsMode = GraphicsMode::Plain;
  DoorSession.SecondsLeft = -75;
  sim_.console.PlaceCursor(10, 5);
  sim_.fossil.ClearSent();
  EXPECT_EQ(RunToExit([] { OnTimeLimit(); }), 0);
  EXPECT_EQ(sim_.fossil.Sent(), "-00:01:15\r\n\r\n* Daily time limit has been exceeded!\r\n");
  // Column 10 is index 9 of the row. The time is written at the cursor, two line breaks leave row
  // 6 blank and put the message on row 7, and its closing break moves the cursor to row 8.
  EXPECT_EQ(sim_.console.RowText(5).substr(9, 10), "-00:01:15 ");
  EXPECT_EQ(sim_.console.RowText(6), std::string(80, ' '));
  EXPECT_EQ(sim_.console.RowText(7).substr(0, 38), "* Daily time limit has been exceeded! ");
  EXPECT_EQ(sim_.console.CursorRow(), 8);
}

TEST_F(SessionEndTest, EndSessionReleasesThePortBeforeItClearsTheRowAndCallsTheHook) {
  CallWatchingFossil watching_fossil(sim_.fossil, sim_.clock, sim_.console);
  // The wrapper must be installed before the session opens; the pictures from opening are then
  // dropped, leaving just the flush and the release.
  platform::Installed().fossil = &watching_fossil;
  OpenRemote();
  watching_fossil.pictures_.clear();
  sim_.console.SetAttribute(0x9E);  // blinking yellow on blue
  std::string row_at_hook;
  std::uint8_t attribute_at_hook = 0;
  DoorSession.SessionEndHook = [&] {
    row_at_hook = sim_.console.RowText(25);
    attribute_at_hook = sim_.console.Attribute();
  };
  // Copied now, because the end blanks this row.
  const std::string bar(sim_.console.RowText(25));
  EXPECT_EQ(RunToExit([] { EndSession(); }), 0);
  ASSERT_EQ(watching_fossil.pictures_.size(), 2u);
  EXPECT_EQ(watching_fossil.pictures_[0].function, 0x08);
  EXPECT_EQ(watching_fossil.pictures_[1].function, 0x05);
  EXPECT_EQ(watching_fossil.pictures_[1].at_ms - watching_fossil.pictures_[0].at_ms, 500);
  EXPECT_EQ(watching_fossil.pictures_[1].row, bar);  // the bar stays until the port is released
  EXPECT_EQ(row_at_hook, std::string(80, ' '));
  // 0x9E loses its blink bit and its foreground 14 becomes 7, while background 1 stays, giving
  // 0x17.
  EXPECT_EQ(attribute_at_hook, 0x17);  // light grey, the blue background kept
}

TEST_F(SessionEndTest, EndSessionOfALocalSessionCallsNoDriver) {
  OpenLocalSession();
  bool hook_ran = false;
  DoorSession.SessionEndHook = [&] { hook_ran = true; };
  EXPECT_EQ(RunToExit([] { EndSession(); }), 0);
  EXPECT_TRUE(hook_ran);
  EXPECT_TRUE(sim_.fossil.Calls().empty());
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
}

TEST_F(SessionEndTest, EndSessionWithStatusRowZeroClearsNothing) {
  OpenSession(1, 0, "A", "A", 60, GraphicsMode::Ansi, 0);
  // A screen cell is a character byte followed by an attribute byte, so skipping 24 rows of 80
  // cells lands on column 1 of row 25. Blanking that row by mistake would wipe the mark.
  sim_.console.ScreenMemory()[2 * (24 * 80)] = 'Z';
  sim_.console.ScreenMemory()[2 * (24 * 80) + 1] = 0x1E;
  EXPECT_EQ(RunToExit([] { EndSession(); }), 0);
  EXPECT_EQ(sim_.console.CharAt(1, 25), 'Z');
  EXPECT_EQ(sim_.console.AttributeAt(1, 25), 0x1E);
}

TEST_F(SessionEndTest, EndSessionEndsWithTheRecordsExitCode) {
  OpenLocalSession();
  DoorSession.ExitCode = 3;
  EXPECT_EQ(RunToExit([] { EndSession(); }), 3);
}

}  // namespace
}  // namespace kit
