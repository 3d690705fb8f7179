// Tests of the session watch: time charged, the idle and time-left watches, the carrier.
#include "kit/session_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/keys.h"
#include "kit/session.h"
#include "platform/sim/sim_clock.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::KitTest;
using testing_support::RunToExit;

// The virtual clock, with a picture of status row 25 at every delay: a remote
// session's end waits 500 ms after the flush, before the row is blanked.
class RowWatchingClock : public platform::Clock {
 public:
  // Keeps references, so the simulated clock and console must outlive this object.
  RowWatchingClock(platform::SimClock& clock, platform::Console& console)
      : clock_(clock), console_(console) {}
  platform::DosDate Date() override { return clock_.Date(); }
  platform::DosTime Time() override { return clock_.Time(); }
  std::int64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  // Pictures the row before passing the wait on. At the end of a remote session this is the last
  // moment at which the final time-left clock can be seen.
  void Delay(std::uint32_t milliseconds) override {
    rows_.emplace_back(console_.RowText(25));
    // Column 74 is the first column of the time-left field, so its colour stands for the field's
    // colour.
    time_left_attributes_.push_back(console_.AttributeAt(74, 25));
    clock_.Delay(milliseconds);
  }
  void IdleWait(std::uint32_t max_milliseconds) override { clock_.IdleWait(max_milliseconds); }

  std::vector<std::string> rows_;
  std::vector<std::uint8_t> time_left_attributes_;

 private:
  platform::SimClock& clock_;
  platform::Console& console_;
};

// Drives the watches through PollKey, which makes a pass and returns 0 without a key, and WaitKey,
// which keeps going until a key arrives or the session ends. Time moves only on the virtual clock,
// so tests either advance it directly or schedule keys and carrier loss at a moment given by In.
class SessionWatchTest : public KitTest {
 protected:
  // Seconds from now, in virtual milliseconds.
  std::int64_t In(std::int64_t milliseconds) const { return sim_.clock.Now() + milliseconds; }
  // Characters of status row 25 from `column` (1-based).
  std::string StatusField(std::uint8_t column, std::size_t length) const {
    // Columns count from 1 and string positions from 0.
    return std::string(sim_.console.RowText(25).substr(column - 1u, length));
  }
  void OpenRemote(std::int32_t seconds, GraphicsMode mode = GraphicsMode::Ansi) {
    OpenSession(1, 2400, "Test Caller", "Tester", seconds, mode, 25);
  }
};

// Idle time of up to 15 seconds is shown as 0:00, and from 16 on the real figure appears. With the
// 180-second limit the warning zone covers the last minute, so 119 is still in the normal colour
// and 120 is the first value in the warning colour.
TEST_F(SessionWatchTest, IdleClockAndItsWarningZone) {
  struct Case {
    std::int64_t idle_seconds;
    const char* field;  // columns 65-69
    bool warning;
  };
  const Case kCases[] = {
      {0, "0:00 ", false},  {15, "0:00 ", false}, {16, "0:16 ", false}, {75, "1:15 ", false},
      {119, "1:59 ", false}, {120, "2:00 ", true}, {179, "2:59 ", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.idle_seconds);
    // Reopening gives each case a fresh idle count and a fresh warning.
    OpenRemoteSession();
    sim_.fossil.ClearSent();
    // Opening a remote session waits for the driver, so only delays after this point belong to the
    // watch.
    const std::size_t delays_before = sim_.clock.Delays().size();
    sim_.clock.Advance(c.idle_seconds * 1000);
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(StatusField(65, 5), c.field);
    EXPECT_EQ(sim_.console.AttributeAt(65, 25),
              c.warning ? DoorSession.IdleWarningColour : DoorSession.IdleColour);
    // The beeps reach the caller only; a remote session keeps the local bell quiet.
    EXPECT_EQ(sim_.fossil.Sent(), c.warning ? "\a\a\a" : "");
    EXPECT_EQ(sim_.console.Bells(), 0);
    const std::vector<std::uint32_t> delays(sim_.clock.Delays().begin() + static_cast<std::ptrdiff_t>(delays_before),
                                            sim_.clock.Delays().end());
    // The warning adds one half-second delay alongside its three beeps.
    EXPECT_EQ(delays, c.warning ? std::vector<std::uint32_t>{500} : std::vector<std::uint32_t>{});
  }
}

// The wait must end within the second after the 180-second limit. Three bells in all mean that the
// warning was given once, although the caller stayed in the warning zone for a full minute.
TEST_F(SessionWatchTest, IdleCallerIsCutOffAtTheLimitAfterOneWarning) {
  OpenLocalSession();
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now(), 180'000);
  EXPECT_LT(sim_.clock.Now(), 181'000);
  EXPECT_EQ(sim_.console.Bells(), 3);  // a local session rings the console
  bool message_shown = false;
  // The row of the message depends on where the cursor stood, so the whole screen is searched.
  for (std::uint8_t row = 1; row <= 25; ++row) {
    message_shown |= sim_.console.RowText(row).starts_with("* Keyboard inactivity timeout!");
  }
  EXPECT_TRUE(message_shown);
}

// The warning zone begins 60 seconds before the limit, which for a limit of 30 would be before
// zero, so there is no zone and the caller is cut off without beeps.
TEST_F(SessionWatchTest, LimitsBelowSixtyHaveNoWarningZone) {
  OpenRemoteSession();
  DoorSession.InactivityLimit = 30;
  sim_.fossil.ClearSent();
  sim_.clock.Advance(29'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(StatusField(65, 5), "0:29 ");
  EXPECT_EQ(sim_.console.AttributeAt(65, 25), DoorSession.IdleColour);
  const std::int64_t started = sim_.clock.Now();
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  // The 29 seconds already seen by PollKey do not count towards this wait: WaitKey lasts a further
  // 30 seconds before it ends the session.
  EXPECT_GE(sim_.clock.Now() - started, 30'000);
  EXPECT_LT(sim_.clock.Now() - started, 31'000);
  EXPECT_EQ(sim_.fossil.Sent().find('\a'), std::string::npos);
  EXPECT_NE(sim_.fossil.Sent().find("* Keyboard inactivity timeout!"), std::string::npos);
}

// With a limit of 60 the zone starts at zero. Inside it the display shows real seconds, so 5
// seconds read 0:05, where a longer limit would still show 0:00.
TEST_F(SessionWatchTest, LimitOfSixtyWarnsAtOnceAndShowsRealSeconds) {
  OpenRemoteSession();
  DoorSession.InactivityLimit = 60;
  sim_.fossil.ClearSent();
  sim_.clock.Advance(5'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(StatusField(65, 5), "0:05 ");
  EXPECT_EQ(sim_.console.AttributeAt(65, 25), DoorSession.IdleWarningColour);
  EXPECT_EQ(sim_.fossil.Sent(), "\a\a\a");
}

// A limit of 0 switches the idle watch off. The idle field keeps the label colour and stays blank,
// and a key that comes 400 seconds into the wait is still returned.
TEST_F(SessionWatchTest, LimitZeroNeverDrawsTheIdleClockNorEnds) {
  OpenRemoteSession();
  DoorSession.InactivityLimit = 0;
  sim_.clock.Advance(400'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(StatusField(65, 4), "    ");
  EXPECT_EQ(sim_.console.AttributeAt(65, 25), DoorSession.StatusLabelColour);
  sim_.keyboard.PressAt(In(400'000), 'k');
  EXPECT_EQ(WaitKey(), 'k');
}

// Minutes are not split into hours, so 3725 seconds read 62:05. Short values are filled with
// spaces to six columns so that no digits of a longer value stay behind, and 59999 uses all six.
TEST_F(SessionWatchTest, TimeLeftClock) {
  const std::pair<std::int32_t, const char*> kCases[] = {
      {3725, "62:05 "}, {61, "1:01  "}, {59, "0:59  "}, {59999, "999:59"}};
  for (const auto& [seconds, field] : kCases) {
    SCOPED_TRACE(seconds);
    OpenSession(1, 0, "A", "A", seconds, GraphicsMode::Ansi, 25);
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(StatusField(74, 6), field);
    EXPECT_EQ(sim_.console.AttributeAt(74, 25), DoorSession.TimeLeftColour);
  }
}

// The warning comes when the time reaches 60, not before, and is not repeated at 59. Raising the
// time above 60 arms it again.
TEST_F(SessionWatchTest, OneMinuteWarningIsGivenOnceEachTimeTheTimeFallsToSixty) {
  const std::string kWarning = "\a\a\r\n* You have less then 1 minute left online!\r\n";
  OpenRemote(62, GraphicsMode::Plain);  // Plain: SetColour sends nothing
  sim_.fossil.ClearSent();
  sim_.clock.Advance(1'000);
  PollKey();
  EXPECT_EQ(DoorSession.SecondsLeft, 61);
  EXPECT_EQ(sim_.fossil.Sent(), "");
  sim_.clock.Advance(1'000);
  PollKey();
  EXPECT_EQ(DoorSession.SecondsLeft, 60);
  EXPECT_EQ(sim_.fossil.Sent(), kWarning);
  sim_.fossil.ClearSent();
  sim_.clock.Advance(1'000);
  PollKey();
  EXPECT_EQ(sim_.fossil.Sent(), "");

  // Time is added by writing to the record; the watch learns of it only on its next pass.
  DoorSession.SecondsLeft += 100;  // 159
  // This pass at 159 seconds clears TimeWarningGiven. Without it the next pass would find 60
  // seconds with the flag still set and give no second warning.
  PollKey();
  EXPECT_EQ(sim_.fossil.Sent(), "");
  EXPECT_FALSE(DoorSession.TimeWarningGiven);
  // 99 seconds of idling stay below the 120-second start of the idle warning, so no idle beeps mix
  // with the expected text.
  sim_.clock.Advance(99'000);
  PollKey();
  EXPECT_EQ(DoorSession.SecondsLeft, 60);
  EXPECT_EQ(sim_.fossil.Sent(), kWarning);
}

TEST_F(SessionWatchTest, OneMinuteWarningIsLightRedAndTheColourComesBack) {
  OpenLocalSession();
  SetColour(0x1E);
  DoorSession.SecondsLeft = 30;
  const std::uint8_t row = sim_.console.ScreenCursorRow();
  PollKey();
  // The warning begins with a line break, so its text starts on the row below the old cursor.
  const std::uint8_t warning_row = static_cast<std::uint8_t>(row + 1);
  EXPECT_TRUE(sim_.console.RowText(warning_row).starts_with("* You have less then 1 minute left online!"));
  EXPECT_EQ(sim_.console.AttributeAt(1, warning_row), 0x0C);
  // The caller's colour, 0x1E, must be back after the light red text, or later output would stay
  // red.
  EXPECT_EQ(sim_.console.Attribute(), 0x1E);
  EXPECT_EQ(sim_.console.Bells(), 2);
}

// Once no time is left the clock shows the overrun with a minus sign, even at zero: -75 seconds
// read -1:15 and 0 reads -0:00. The row is checked in the picture taken during the closing wait,
// because the end blanks it afterwards.
TEST_F(SessionWatchTest, NoTimeLeftShowsTheOverrunAndEndsTheSession) {
  RowWatchingClock watching_clock(sim_.clock, sim_.console);
  platform::Installed().clock = &watching_clock;
  const std::pair<std::int32_t, const char*> kCases[] = {{0, "-0:00 "}, {-75, "-1:15 "}};
  for (const auto& [seconds, field] : kCases) {
    SCOPED_TRACE(seconds);
    OpenRemote(seconds, GraphicsMode::Plain);
    sim_.fossil.ClearSent();
    // Drops the picture taken while the session was opening, so that the closing wait is the only
    // one counted.
    watching_clock.rows_.clear();
    watching_clock.time_left_attributes_.clear();
    EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
    ASSERT_EQ(watching_clock.rows_.size(), 1u);  // the wait after the flush
    EXPECT_EQ(watching_clock.rows_[0].substr(73, 6), field);
    EXPECT_EQ(watching_clock.time_left_attributes_[0], DoorSession.TimeOverColour);
    EXPECT_NE(sim_.fossil.Sent().find("* Daily time limit has been exceeded!"), std::string::npos);
  }
}

TEST_F(SessionWatchTest, LostCarrierEndsTheWait) {
  OpenRemoteSession();
  sim_.fossil.ClearSent();
  const std::int64_t started = sim_.clock.Now();
  sim_.fossil.DropCarrierAt(In(5'000));
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now() - started, 5'000);
  // The loss must be noticed within a tenth of a second of the carrier dropping.
  EXPECT_LT(sim_.clock.Now() - started, 5'100);
  EXPECT_EQ(sim_.fossil.Sent(), "");
  // With the carrier gone the end neither flushes nor releases the port.
  EXPECT_EQ(sim_.fossil.CallCount(0x08), 0);
  EXPECT_EQ(sim_.fossil.CallCount(0x05), 0);
}

// A hook that returns does not end the session. The carrier is still down, so later passes call
// the hook again until the key arrives a second later and WaitKey returns it.
TEST_F(SessionWatchTest, CarrierHookThatReturnsIsCalledAgainOnTheNextPass) {
  OpenRemoteSession();
  int calls = 0;
  DoorSession.CarrierLostHook = [&] { ++calls; };
  sim_.fossil.DropCarrierAt(In(1'000));
  sim_.keyboard.PressAt(In(2'000), 'k');
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_GT(calls, 1);
}

// Each case makes two conditions true at once, and the outcome shows which is handled first. With
// 100 seconds left and 300 passed, both limits are exceeded and the idle message wins. With 10
// left and 20 passed, the time message is sent although the carrier has dropped.
TEST_F(SessionWatchTest, OnePassWatchesIdleThenTimeThenCarrier) {
  struct Case {
    const char* what;
    std::int32_t seconds_left;
    std::int64_t wait_ms;     // before the call
    bool key_waiting;
    bool carrier_lost;
    const char* sent;         // what the caller received before the end
    bool port_released;
  };
  const Case kCases[] = {
      {"idle limit before time limit", 100, 300'000, false, false, "\r\n* Keyboard inactivity timeout!\r\n", true},
      {"time limit before carrier", 10, 20'000, false, true,
       "-00:00:10\r\n\r\n* Daily time limit has been exceeded!\r\n", true},
      {"carrier on the pass that read a key", 3600, 1'000, true, true, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenRemote(c.seconds_left, GraphicsMode::Plain);  // Plain: SetColour sends nothing
    sim_.fossil.ClearSent();
    // The driver's call count runs on through the cases, so the flush is judged by the difference.
    const int flushes = sim_.fossil.CallCount(0x08);
    sim_.clock.Advance(c.wait_ms);
    if (c.carrier_lost) sim_.fossil.DropCarrierAt(In(0));
    if (c.key_waiting) sim_.keyboard.Press('k');
    const std::int64_t started = sim_.clock.Now();
    EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
    EXPECT_LT(sim_.clock.Now() - started, 600);  // on the first pass (and the 500 ms after a flush)
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
    EXPECT_EQ(sim_.fossil.CallCount(0x08) - flushes, c.port_released ? 1 : 0);
    // In the last case this shows that the key was taken from the keyboard, even though the lost
    // carrier ended the session before WaitKey could return it.
    EXPECT_EQ(sim_.keyboard.KeysLeft(), 0u);
  }
}

// The key comes after 4000 seconds, past both the 180-second idle limit and the 3600 seconds of
// the session. With TimeCounting off nothing is charged, and the clock still reads 60:00.
TEST_F(SessionWatchTest, WithoutTimeCountingNeitherLimitIsReachedByWaiting) {
  OpenLocalSession();
  DoorSession.TimeCounting = false;
  sim_.keyboard.PressAt(4'000'000, 'k');  // longer than the idle limit and the time left
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(DoorSession.SecondsLeft, 3600);
  EXPECT_EQ(StatusField(74, 6), "60:00 ");
}

// Only the drawing depends on the status row. After 130 idle seconds the caller still gets the
// three warning beeps, and a lost carrier still ends the session.
TEST_F(SessionWatchTest, StatusRowZeroDrawsNothingButStillWatches) {
  OpenSession(1, 2400, "A", "A", 3600, GraphicsMode::Ansi, 0);
  sim_.fossil.ClearSent();
  sim_.clock.Advance(130'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim_.fossil.Sent(), "\a\a\a");
  sim_.fossil.DropCarrierAt(In(1'000));
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
}

}  // namespace
}  // namespace kit
