// Tests of the wake-up schedule: the moments a waiting pass tells the platform.
#include "kit/wake_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "kit/keys.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "platform/sim/sim_clock.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::KitTest;
using testing_support::RunToExit;

// Checks the moments NextWakeTimes works out, first from hand-filled session records and then
// through whole waits. RunUnansweredWait opens a session in a simulation of its own and lets
// WaitKey run until the session ends itself. WaitWatchingClock stands between the kit and the
// simulated clock and notes bells, delays and lagging status clocks in an UnansweredWait. The same
// wait runs once on ticks and twice with sleeps that trust the told moments, and the outcomes must
// agree. Each run replaces the global DoorSession and the installed services, so the test puts the
// fixture's services back at the end.
class WakeScheduleTest : public KitTest {};

TEST(NextWakeTimesTest, ClocksAtTheNextSecondAndTheWatchesAtTheirThresholds) {
  constexpr std::int64_t kAtOnce = platform::WakeTimes::kAtOnce;
  constexpr std::int64_t kNever = platform::WakeTimes::kNever;
  // Ten seconds after the clock's base, which was taken at 1000 s on the monotonic clock.
  const auto reading_in = [](std::int64_t seconds) { return 1'000'000 + (10 + seconds) * 1000; };
  struct Case {
    const char* what;
    bool fresh_reading;
    std::uint8_t status_row;
    bool time_counting;
    std::uint16_t inactivity_limit;
    std::int32_t idle_seconds;
    bool idle_warning_given;
    std::int32_t seconds_left;
    bool time_warning_given;
    std::int64_t clocks_change;
    // When the session itself has to act, by giving a warning or ending. The field above only
    // concerns what the status row shows.
    std::int64_t door_acts;
  };
  // The idle warning falls 60 seconds before the limit: a limit of 180 with 0 idle seconds gives
  // 120 to go. Once it is given, the limit itself counts, so 130 idle seconds leave 50. The time
  // warning falls at 60 seconds left. In the last case the idle warning is 20 seconds off and the
  // time warning 75 - 60 = 15, so 15 wins. A limit already reached is due at once even while time
  // is not counting.
  const Case kCases[] = {
      {"a fresh reading is shown at once", true, 25, true, 180, 0, false, 3600, false, kAtOnce, reading_in(120)},
      {"else the clocks change at the next second", false, 25, true, 180, 0, false, 3600, false, reading_in(1),
       reading_in(120)},
      {"no status row, no clocks", true, 0, true, 180, 0, false, 3600, false, kNever, reading_in(120)},
      {"time not counting: nothing comes", false, 25, false, 180, 0, false, 3600, false, kNever, kNever},
      {"idle warning due", false, 25, true, 180, 120, false, 3600, false, reading_in(1), kAtOnce},
      {"idle warning given: the limit next", false, 25, true, 180, 130, true, 3600, false, reading_in(1),
       reading_in(50)},
      {"idle limit reached", false, 25, false, 180, 180, true, 3600, false, kNever, kAtOnce},
      {"a limit below 60 has no warning", false, 25, true, 30, 10, false, 3600, false, reading_in(1),
       reading_in(20)},
      {"no idle limit: the time warning next", false, 25, true, 0, 500, false, 100, false, reading_in(1),
       reading_in(40)},
      {"time warning due", false, 25, true, 0, 0, false, 60, false, reading_in(1), kAtOnce},
      {"time warning given: the limit next", false, 25, true, 0, 0, false, 50, true, reading_in(1),
       reading_in(50)},
      {"no time left", false, 25, false, 0, 0, false, 0, true, kNever, kAtOnce},
      {"the sooner of the two", false, 25, true, 180, 100, false, 75, false, reading_in(1), reading_in(15)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorSessionRecord session;
    session.ClockBaseTaken = true;
    session.ClockBaseMilliseconds = 1'000'000;
    session.ClockBaseReading = 5000;
    // Ten seconds past the base reading, which is where the 10 in reading_in comes from:
    // reading_in(1) is 1,000,000 + 11 * 1000 = 1,011,000.
    session.LastClockReading = 5010;
    session.StatusRow = c.status_row;
    session.TimeCounting = c.time_counting;
    session.InactivityLimit = c.inactivity_limit;
    session.IdleSeconds = c.idle_seconds;
    session.IdleWarningGiven = c.idle_warning_given;
    session.SecondsLeft = c.seconds_left;
    session.TimeWarningGiven = c.time_warning_given;
    const platform::WakeTimes wake = NextWakeTimes(session, c.fresh_reading);
    EXPECT_EQ(wake.clocks_change, c.clocks_change);
    EXPECT_EQ(wake.door_acts, c.door_acts);
  }
}

// The calendar reading at the base may lie just below the 32-bit wrap, and the latest
// reading just past it: the moments still count on from the base.
TEST(NextWakeTimesTest, ReadingsAcrossTheWrapCountOnFromTheBase) {
  DoorSessionRecord session;
  session.ClockBaseTaken = true;
  session.ClockBaseMilliseconds = 1'000'000;
  session.ClockBaseReading = std::numeric_limits<std::int32_t>::max() - 4;
  // Four steps from the base reach the highest value, the fifth wraps to the lowest and five more
  // end here. Plain signed subtraction of the two readings would overflow, so the distance has to
  // be taken in a way that allows for the wrap.
  session.LastClockReading = std::numeric_limits<std::int32_t>::min() + 5;  // 10 s later
  session.StatusRow = 25;
  session.TimeCounting = true;
  session.SecondsLeft = 100;
  const platform::WakeTimes wake = NextWakeTimes(session, false);
  EXPECT_EQ(wake.clocks_change, 1'011'000);
  // With 100 seconds left the warning is 40 seconds off, so it falls 10 + 40 = 50 seconds after
  // the base.
  EXPECT_EQ(wake.door_acts, 1'050'000);
}

// What one WaitKey call that nobody answers shows until the session ends it.
struct UnansweredWait {
  std::int64_t end_ms = 0;  // from the call
  std::string screen;       // rows 1-24 at the end
  int bells = 0;
  std::vector<std::int64_t> delays_at_ms;  // from the call
  std::vector<std::int64_t> bells_by_ms;   // first seen at a wait after they rang, from the call
  int sleeps = 0;                          // host-like waits that moved time
  int late_clocks = 0;  // sleeping waits before which the time-left field lagged the reading
};

// The time-left field as a pass draws it, for 0 or more seconds.
std::string TimeLeftField(std::int32_t seconds) {
  // 65 seconds give "1:05", filled to six characters so that it can be compared with columns 74 to
  // 79 as they stand.
  std::string text = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                     std::to_string(seconds % 60);
  text.resize(6, ' ');
  return text;
}

// The simulation's clock, looking at the status row before every wait it is told about.
class WaitWatchingClock : public platform::Clock {
 public:
  // Keeps references to the clock, the console and the run, so all three must outlive it. Its
  // start time is taken here, and every noted time counts from it.
  WaitWatchingClock(platform::SimClock& clock, platform::SimConsole& console, UnansweredWait& run,
                    bool clocks_seen)
      : clock_(clock), console_(console), run_(run), clocks_seen_(clocks_seen), start_(clock.Now()) {}
  platform::DosDate Date() override { return clock_.Date(); }
  platform::DosTime Time() override { return clock_.Time(); }
  std::int64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  void Delay(std::uint32_t milliseconds) override {
    // Bells are noted before the delay moves the clock; afterwards they would seem to have rung
    // later than they did.
    NoteBells();
    run_.delays_at_ms.push_back(clock_.Now() - start_);
    clock_.Delay(milliseconds);
  }
  void IdleWait(std::uint32_t max_milliseconds) override { clock_.IdleWait(max_milliseconds); }
  void IdleWaitUntil(std::uint32_t max_milliseconds, const platform::WakeTimes& wake) override {
    NoteBells();
    // When the clocks are due at once, the pass has itself said that the row is out of date, so a
    // lag is no error. Zero seconds or less is left out because TimeLeftField has no form for an
    // overrun.
    if (clocks_seen_ && wake.clocks_change != platform::WakeTimes::kAtOnce &&
        DoorSession.SecondsLeft > 0 &&
        console_.RowText(25).substr(73, 6) != TimeLeftField(DoorSession.SecondsLeft)) {
      ++run_.late_clocks;
    }
    clock_.IdleWaitUntil(max_milliseconds, wake);
  }
  void PauseForInput(std::int64_t until_milliseconds) override { clock_.PauseForInput(until_milliseconds); }
  std::int64_t Start() const { return start_; }

 private:
  void NoteBells() {
    // One console count may cover several new rings, so each gets its own entry, all with the
    // present time.
    for (; bells_ < console_.Bells(); ++bells_) run_.bells_by_ms.push_back(clock_.Now() - start_);
  }

  platform::SimClock& clock_;
  platform::SimConsole& console_;
  int bells_ = 0;
  UnansweredWait& run_;
  bool clocks_seen_;
  std::int64_t start_;
};

enum class Waits { Tick, HostUnseen, HostSeen };

// A local session with the status line, in a simulation of its own, waiting for
// a key that never comes.
UnansweredWait RunUnansweredWait(std::uint16_t inactivity_limit, std::int32_t seconds, Waits waits) {
  UnansweredWait run;
  platform::SimPlatform sim;
  if (waits != Waits::Tick) sim.clock.UseHostLikeWaits(waits == Waits::HostSeen);
  // The order matters: the global session is cleared and the simulated services are installed
  // before KitStartup and OpenSession use them. The idle limit is set only once the session is
  // open.
  DoorSession = {};
  platform::Installed() = sim.Services();
  KitStartup();
  OpenSession(1, 0, "Test Caller", "Tester", seconds, GraphicsMode::Ansi, 25);
  DoorSession.InactivityLimit = inactivity_limit;
  // Made after the session has opened, so that times count from the WaitKey call and leave out
  // whatever opening took.
  WaitWatchingClock clock(sim.clock, sim.console, run, waits == Waits::HostSeen);
  platform::Installed().clock = &clock;
  // WaitKey does not return here: the session ends the program from within, and RunToExit hands
  // back the exit code.
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  run.end_ms = sim.clock.Now() - clock.Start();
  // Row 25 is left out because its clocks may rightly differ between the runs, above all when
  // nobody is taken to see them.
  for (std::uint8_t row = 1; row <= 24; ++row) {
    run.screen.append(sim.console.RowText(row));
    run.screen.push_back('\n');
  }
  run.bells = sim.console.Bells();
  run.sleeps = sim.clock.Sleeps();
  // The simulation and the watching clock are locals, so the installed pointers would dangle after
  // the return.
  platform::Installed() = {};
  return run;
}

TEST_F(WakeScheduleTest, SleepingUntilTheMomentsAWaitIsToldKeepsEveryWarningAndLimitOnTime) {
  struct Case {
    const char* what;
    std::uint16_t inactivity_limit;
    std::int32_t seconds;
    std::int64_t end_s;  // when the session ends, from the call
  };
  // The sooner limit ends the wait: 90 seconds of time with no idle limit end it at 90, with the
  // warning after 30. An idle limit of 60 puts the start of its warning zone at 60 - 60 = 0.
  const Case kCases[] = {
      {"idle warning at 120 s, idle limit at 180 s", 180, 3600, 180},
      {"time warning at 60 s left, time limit", 0, 90, 90},
      {"idle warning zone from the start", 60, 3600, 60},
      {"time warning at once, then the idle limit", 100, 50, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const UnansweredWait tick = RunUnansweredWait(c.inactivity_limit, c.seconds, Waits::Tick);
    ASSERT_GE(tick.end_ms, c.end_s * 1000 - 1000);
    ASSERT_LT(tick.end_ms, c.end_s * 1000 + 200);
    for (const Waits waits : {Waits::HostUnseen, Waits::HostSeen}) {
      SCOPED_TRACE(waits == Waits::HostSeen ? "status clocks seen" : "status clocks unseen");
      const UnansweredWait host = RunUnansweredWait(c.inactivity_limit, c.seconds, waits);
      EXPECT_EQ(host.screen, tick.screen);
      EXPECT_EQ(host.bells, tick.bells);
      EXPECT_LT(std::llabs(host.end_ms - tick.end_ms), 100);
      // The counts must match before the loop runs, or an index could pass the end of the shorter
      // list.
      ASSERT_EQ(host.delays_at_ms.size(), tick.delays_at_ms.size());
      for (std::size_t i = 0; i < host.delays_at_ms.size(); ++i) {
        EXPECT_LT(std::llabs(host.delays_at_ms[i] - tick.delays_at_ms[i]), 100) << "delay " << i;
      }
      ASSERT_EQ(host.bells_by_ms.size(), tick.bells_by_ms.size());
      for (std::size_t i = 0; i < host.bells_by_ms.size(); ++i) {
        EXPECT_LT(std::llabs(host.bells_by_ms[i] - tick.bells_by_ms[i]), 100) << "bell " << i;
      }
      // This says something only for the seen run, as the watching clock does not look at the
      // field in the other.
      EXPECT_EQ(host.late_clocks, 0);
      if (waits == Waits::HostSeen) {
        // The clocks change once a second, so a wait of 180 seconds may take up to 182 sleeps.
        // More would mean waking without need.
        EXPECT_LE(host.sleeps, c.end_s + 2);  // one a second
      } else {
        EXPECT_LE(host.sleeps, 4);  // only the thresholds
      }
    }
  }
  // The last run left no services installed, so the fixture's own go back for what follows the
  // test body.
  platform::Installed() = sim_.Services();
}

}  // namespace
}  // namespace kit
