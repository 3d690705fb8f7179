// Tests of the ANSI check.
#include "kit/ansi_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/door_session.h"
#include "kit/keys.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::KitTest;

// Runs DetectAnsi against a simulated clock, serial line and keyboard, so that waits of several
// seconds are measured in virtual milliseconds. A test opens a session, schedules answer bytes at
// chosen times, calls DetectAnsi and then compares its result with the time that passed and the
// bytes that were sent. The poll budget is a field of the global DoorSession, so it has to be in
// place before the call.
class AnsiCheckTest : public KitTest {
 protected:
  // Seconds from now, in virtual milliseconds.
  std::int64_t In(std::int64_t milliseconds) const { return sim_.clock.Now() + milliseconds; }
};

TEST_F(AnsiCheckTest, DetectAnsiWaitsForAllThreeMarks) {
  struct Arrival {
    std::int64_t at_ms;
    const char* bytes;
  };
  struct Case {
    const char* what;
    std::vector<Arrival> remote;
    std::vector<Arrival> keys;
    std::uint16_t polls;
    bool answered;
  };
  // The marks are ESC, [ and R. They count in any order and from either side, and digits between
  // them are ignored. Ten polls are used up long before 2 s, yet an answer at 2,000 ms still
  // counts because the wait lasts at least 3 s; the same budget with an answer at 3,500 ms fails.
  const Case kCases[] = {
      {"answer at once", {{100, "\x1b[12;40R"}}, {}, 2500, true},
      {"any order", {{100, "R"}, {200, "["}, {300, "\x1b"}}, {}, 2500, true},
      {"over several polls", {{10, "\x1b"}, {500, "[1"}, {1500, ";1R"}}, {}, 2500, true},
      {"from the keyboard", {}, {{100, "\x1b[R"}}, 2500, true},
      {"from both sides", {{100, "\x1b["}}, {{200, "R"}}, 2500, true},
      {"two of three", {{100, "\x1b[12;40"}}, {}, 2500, false},
      {"no answer", {}, {}, 2500, false},
      {"after 2 s, few polls", {{2'000, "\x1b[1;1R"}}, {}, 10, true},
      {"just inside 3 s", {{2'900, "\x1b[1;1R"}}, {}, 2500, true},
      {"after 3 s", {{3'500, "\x1b[1;1R"}}, {}, 10, false},
      {"no answer, no polls", {}, {}, 0, false},
      {"no answer, largest poll count", {}, {}, 65535, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenRemoteSession();
    // Bytes left over from the row before could supply a mark to this one, so the input is emptied
    // before anything is scheduled.
    PurgeInput();
    while (sim_.keyboard.KeysLeft() > 0) sim_.keyboard.ReadKey();  // an earlier row's late keys
    DoorSession.AnsiDetectPolls = c.polls;
    sim_.fossil.ClearSent();
    // The clock runs on from row to row, so arrival times are offsets from this moment.
    const std::int64_t started = sim_.clock.Now();
    for (const Arrival& a : c.remote) sim_.fossil.ReceiveAt(started + a.at_ms, a.bytes);
    for (const Arrival& a : c.keys) sim_.keyboard.PressAt(started + a.at_ms, a.bytes);
    EXPECT_EQ(DetectAnsi(), c.answered) << "after " << sim_.clock.Now() - started << " ms";
    // Four backspaces match the four bytes of ESC [ 6 n and bring the cursor back on a terminal
    // that shows the request as text.
    EXPECT_EQ(sim_.fossil.Sent(), "\x1b[6n\b\b\b\b");
    EXPECT_TRUE(DoorSession.ReleaseTimeSlices);
    if (!c.answered) {
      EXPECT_GE(sim_.clock.Now() - started, 3'000);
      // With 10 or 2500 polls the 3 s minimum decides the end, so 100 ms of slack is enough. 65535
      // polls may outlast it, so that row has no upper bound.
      if (c.polls < 3000) {
        EXPECT_LT(sim_.clock.Now() - started, 3'100);
      }
    }
  }
}

// Nine bytes arrive and DetectAnsi reads up to the R, which leaves one for the door to read as
// ordinary input.
TEST_F(AnsiCheckTest, DetectAnsiStopsAtTheMarkThatCompletesTheAnswer) {
  OpenRemoteSession();
  const std::uint8_t column = sim_.console.ScreenCursorColumn();
  const std::uint8_t row = sim_.console.ScreenCursorRow();
  const int idle_waits = sim_.clock.IdleWaits();
  sim_.fossil.ReceiveAt(In(100), "\x1b[12;40Rx");
  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ(sim_.fossil.ReceivedLeft(), 1u);  // the x after the R stays
  EXPECT_EQ(sim_.clock.IdleWaits(), idle_waits);  // no time given away while counting polls
  // The request goes to the caller only.
  EXPECT_EQ(sim_.console.ScreenCursorColumn(), column);
  EXPECT_EQ(sim_.console.ScreenCursorRow(), row);
}

TEST_F(AnsiCheckTest, DetectAnsiSleepsBetweenPollsUntilInputOrTheMinimumWait) {
  struct Case {
    const char* what;
    std::int64_t answer_at_ms;  // 0: none
    std::uint16_t polls;
    bool answered;
    std::int64_t ends_from_ms, ends_before_ms;
  };
  const Case kCases[] = {
      {"answer after 100 ms", 100, 2500, true, 100, 150},
      {"answer after 2.5 s", 2'500, 2500, true, 2'500, 2'550},
      {"no answer, few polls", 0, 10, false, 3'000, 3'100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A platform for each row keeps the changed wait setting away from the fixture's clock.
    platform::SimPlatform sim;
    sim.clock.UseHostLikeWaits(false);
    DoorSession = {};
    platform::Installed() = sim.Services();
    KitStartup();
    OpenSession(1, 2400, "Test Caller", "Tester", 3600, GraphicsMode::Ansi, 25);
    DoorSession.AnsiDetectPolls = c.polls;
    const std::int64_t started = sim.clock.Now();
    if (c.answer_at_ms != 0) sim.fossil.ReceiveAt(started + c.answer_at_ms, "\x1b[12;40R");
    // Opening the session may ask for the status too, so the count is taken as a difference.
    const int status_calls = sim.fossil.CallCount(0x03);
    EXPECT_EQ(DetectAnsi(), c.answered);
    EXPECT_GE(sim.clock.Now() - started, c.ends_from_ms);
    EXPECT_LT(sim.clock.Now() - started, c.ends_before_ms);
    // Two status requests a poll: a few polls around each sleep, not one a millisecond.
    EXPECT_LT(sim.fossil.CallCount(0x03) - status_calls, 2 * 30);
    EXPECT_TRUE(DoorSession.ReleaseTimeSlices);
  }
  // The last row's platform is gone by now, so the fixture's services go back in before its
  // teardown.
  platform::Installed() = sim_.Services();
}

}  // namespace
}  // namespace kit
