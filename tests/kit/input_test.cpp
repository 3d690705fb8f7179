// Tests of the input loop and the session watch.
#include "kit/input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/kit_startup.h"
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
  // Keeps references to both objects, so the clock and the console must outlive this wrapper.
  RowWatchingClock(platform::SimClock& clock, platform::Console& console)
      : clock_(clock), console_(console) {}
  platform::DosDate Date() override { return clock_.Date(); }
  platform::DosTime Time() override { return clock_.Time(); }
  std::int64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  void Delay(std::uint32_t milliseconds) override {
    // The picture is taken before the time passes, and stored as a string of its own, so blanking
    // the row later does not change it.
    rows_.emplace_back(console_.RowText(25));
    time_left_attributes_.push_back(console_.AttributeAt(74, 25));
    clock_.Delay(milliseconds);
  }
  // Passed on without a picture, so rows_ has one entry per Delay and the many short waits of the
  // input loop do not fill it.
  void IdleWait(std::uint32_t max_milliseconds) override { clock_.IdleWait(max_milliseconds); }

  std::vector<std::string> rows_;
  std::vector<std::uint8_t> time_left_attributes_;

 private:
  platform::SimClock& clock_;
  platform::Console& console_;
};

class InputTest : public KitTest {
 protected:
  // Seconds from now, in virtual milliseconds.
  std::int64_t In(std::int64_t milliseconds) const { return sim_.clock.Now() + milliseconds; }
  // Characters of status row 25 from `column` (1-based).
  std::string StatusField(std::uint8_t column, std::size_t length) const {
    // Columns count from 1 and string positions from 0: column 65 starts at position 64.
    return std::string(sim_.console.RowText(25).substr(column - 1u, length));
  }
  // Like the fixture's remote session, but with a time limit of the test's choosing. The last
  // argument puts the status line on row 25.
  void OpenRemote(std::int32_t seconds, GraphicsMode mode = GraphicsMode::Ansi) {
    OpenSession(1, 2400, "Test Caller", "Tester", seconds, mode, 25);
  }
};

// Whole seconds are charged: a wait of 45.5 s takes 45 from the 3600. The second half uses In()
// because the virtual clock has already moved past 90 s by then.
TEST_F(InputTest, WaitKeyChargesTheWaitAgainstTimeLeft) {
  OpenLocalSession();
  sim_.keyboard.PressAt(90'000, 'y');
  EXPECT_EQ(WaitKey(), 'y');
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 90);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);

  OpenRemoteSession();
  sim_.fossil.ReceiveAt(In(45'500), "r");
  EXPECT_EQ(WaitKey(), 'r');
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 45);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);
}

// Such a key is read in two steps, first 0 and then the scan code. PollKey hands out both, one per
// call, while WaitKey takes the 0 as no key yet and returns the scan code that follows.
TEST_F(InputTest, KeyWithoutACharacterReadsAsItsScanCode) {
  OpenLocalSession();
  sim_.keyboard.PressScanAt(1'000, 0x3B);
  EXPECT_EQ(WaitKey(), 0x3B);
  sim_.keyboard.PressScanAt(In(0), 0x48);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(PollKey(), 0x48);
}

TEST_F(InputTest, HookReturningZeroSwallowsTheKeyButCountsAsActivity) {
  struct Case {
    const char* what;
    bool remote;
  };
  for (const Case c : {Case{"local", false}, Case{"remote", true}}) {
    SCOPED_TRACE(c.what);
    // The local row opens a remote session too; the rows differ in which side the keys come from,
    // so each one runs a different hook.
    OpenRemoteSession();
    const KeyHook swallow_x = [](std::uint8_t key) -> std::uint8_t { return key == 'x' ? 0 : key; };
    DoorSession.LocalKeyHook = swallow_x;
    // Both hooks get the same function, which turns x into 0. The y then arrives 100 s after the
    // x, inside the 180 s limit, and passes through unchanged.
    DoorSession.RemoteKeyHook = swallow_x;
    // Without the swallowed key at 150 s the idle limit would end the wait at 180 s.
    if (c.remote) {
      sim_.fossil.ReceiveAt(In(150'000), "x");
      sim_.fossil.ReceiveAt(In(250'000), "y");
    } else {
      sim_.keyboard.PressAt(In(150'000), 'x');
      sim_.keyboard.PressAt(In(250'000), 'y');
    }
    EXPECT_EQ(WaitKey(), 'y');
  }
}

TEST_F(InputTest, IdleClockAndItsWarningZone) {
  struct Case {
    std::int64_t idle_seconds;
    const char* field;  // columns 65-69
    bool warning;
  };
  // Up to 15 s the clock stays at 0:00, and from 16 s it shows the real time. The warning zone is
  // the last 60 s before the limit, so with the limit of 180 s it opens at 120 s and 119 s is
  // still quiet.
  const Case kCases[] = {
      {0, "0:00 ", false},  {15, "0:00 ", false}, {16, "0:16 ", false}, {75, "1:15 ", false},
      {119, "1:59 ", false}, {120, "2:00 ", true}, {179, "2:59 ", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.idle_seconds);
    OpenRemoteSession();
    sim_.fossil.ClearSent();
    // The clock's list of delays keeps growing across the rows, so the length is noted here and
    // only the entries added after it are compared below.
    const std::size_t delays_before = sim_.clock.Delays().size();
    sim_.clock.Advance(c.idle_seconds * 1000);
    EXPECT_EQ(PollKey(), 0);
    // PollKey leaves IdleSeconds at 0, but the field still shows the time that had passed, because
    // the pass draws it before the reset.
    EXPECT_EQ(StatusField(65, 5), c.field);
    EXPECT_EQ(sim_.console.AttributeAt(65, 25),
              c.warning ? DoorSession.IdleWarningColour : DoorSession.IdleColour);
    // The beeps reach the caller only; a remote session keeps the local bell quiet.
    EXPECT_EQ(sim_.fossil.Sent(), c.warning ? "\a\a\a" : "");
    EXPECT_EQ(sim_.console.Bells(), 0);
    const std::vector<std::uint32_t> delays(sim_.clock.Delays().begin() + static_cast<std::ptrdiff_t>(delays_before),
                                            sim_.clock.Delays().end());
    // A warning costs one 500 ms delay; a pass outside the zone must not delay at all.
    EXPECT_EQ(delays, c.warning ? std::vector<std::uint32_t>{500} : std::vector<std::uint32_t>{});
  }
}

TEST_F(InputTest, IdleCallerIsCutOffAtTheLimitAfterOneWarning) {
  OpenLocalSession();
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now(), 180'000);
  EXPECT_LT(sim_.clock.Now(), 181'000);
  // Three beeps are one warning. The wait spends a full minute inside the zone, so a count above 3
  // would mean the warning was repeated on later passes.
  EXPECT_EQ(sim_.console.Bells(), 3);  // a local session rings the console
  bool message_shown = false;
  // Searches the whole screen, since the test does not fix the row on which the message lands.
  for (std::uint8_t row = 1; row <= 25; ++row) {
    message_shown |= sim_.console.RowText(row).starts_with("* Keyboard inactivity timeout!");
  }
  EXPECT_TRUE(message_shown);
}

TEST_F(InputTest, LimitsBelowSixtyHaveNoWarningZone) {
  OpenRemoteSession();
  // Warnings start 60 s before the limit, and a limit of 30 has no such point. At 29 s the field
  // is therefore still in its normal colour, although the end is one second away.
  DoorSession.InactivityLimit = 30;
  sim_.fossil.ClearSent();
  sim_.clock.Advance(29'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(StatusField(65, 5), "0:29 ");
  EXPECT_EQ(sim_.console.AttributeAt(65, 25), DoorSession.IdleColour);
  // The PollKey above set the idle time back to 0, so WaitKey runs the full 30 s again and not
  // just the one second that was left.
  const std::int64_t started = sim_.clock.Now();
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now() - started, 30'000);
  EXPECT_LT(sim_.clock.Now() - started, 31'000);
  EXPECT_EQ(sim_.fossil.Sent().find('\a'), std::string::npos);
  EXPECT_NE(sim_.fossil.Sent().find("* Keyboard inactivity timeout!"), std::string::npos);
}

TEST_F(InputTest, LimitOfSixtyWarnsAtOnceAndShowsRealSeconds) {
  OpenRemoteSession();
  // The zone opens at 60 - 60 = 0 s, so 5 s is already inside it. In the zone the field shows real
  // seconds; outside it, 5 s would read 0:00.
  DoorSession.InactivityLimit = 60;
  sim_.fossil.ClearSent();
  sim_.clock.Advance(5'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(StatusField(65, 5), "0:05 ");
  EXPECT_EQ(sim_.console.AttributeAt(65, 25), DoorSession.IdleWarningColour);
  EXPECT_EQ(sim_.fossil.Sent(), "\a\a\a");
}

TEST_F(InputTest, LimitZeroNeverDrawsTheIdleClockNorEnds) {
  OpenRemoteSession();
  DoorSession.InactivityLimit = 0;
  sim_.clock.Advance(400'000);
  EXPECT_EQ(PollKey(), 0);
  // The field stays blank, in the colour of the label, since without a limit there is no idle
  // clock to show.
  EXPECT_EQ(StatusField(65, 4), "    ");
  EXPECT_EQ(sim_.console.AttributeAt(65, 25), DoorSession.StatusLabelColour);
  // In total 800 s pass, far more than the usual 180 s limit but well within the 3600 s of the
  // session, so neither limit can end this wait.
  sim_.keyboard.PressAt(In(400'000), 'k');
  EXPECT_EQ(WaitKey(), 'k');
}

TEST_F(InputTest, TimeLeftClock) {
  // Minutes are not split into hours: 3725 s is 62 * 60 + 5, shown as 62:05. The field is six
  // characters wide and filled with spaces on the right; 999:59 fills it completely.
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

TEST_F(InputTest, OneMinuteWarningIsGivenOnceEachTimeTheTimeFallsToSixty) {
  const std::string kWarning = "\a\a\r\n* You have less then 1 minute left online!\r\n";
  OpenRemote(62, GraphicsMode::Plain);  // Plain: SetColour sends nothing
  sim_.fossil.ClearSent();
  // One second at a time, so the passes see 61, 60 and 59 seconds left: silent, then the warning,
  // then silent because it has been given.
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

  // Time added above the threshold makes the next pass clear TimeWarningGiven, which arms the
  // warning again. Going from 159 to 60 takes 99 s, short of the 120 s at which idle beeps would
  // mix into the output.
  DoorSession.SecondsLeft += 100;  // 159
  PollKey();
  EXPECT_EQ(sim_.fossil.Sent(), "");
  EXPECT_FALSE(DoorSession.TimeWarningGiven);
  sim_.clock.Advance(99'000);
  PollKey();
  EXPECT_EQ(DoorSession.SecondsLeft, 60);
  EXPECT_EQ(sim_.fossil.Sent(), kWarning);
}

TEST_F(InputTest, OneMinuteWarningIsLightRedAndTheColourComesBack) {
  OpenLocalSession();
  SetColour(0x1E);
  // Already below 60, so the first pass gives the warning without any time having to go by.
  DoorSession.SecondsLeft = 30;
  const std::uint8_t row = sim_.console.ScreenCursorRow();
  PollKey();
  // The warning text starts with a line break, so it appears on the row below the cursor.
  const std::uint8_t warning_row = static_cast<std::uint8_t>(row + 1);
  EXPECT_TRUE(sim_.console.RowText(warning_row).starts_with("* You have less then 1 minute left online!"));
  EXPECT_EQ(sim_.console.AttributeAt(1, warning_row), 0x0C);
  // The warning is drawn in 0x0C, and the colour the door had set must be current again
  // afterwards, or the door's next text would come out red.
  EXPECT_EQ(sim_.console.Attribute(), 0x1E);
  EXPECT_EQ(sim_.console.Bells(), 2);
}

TEST_F(InputTest, NoTimeLeftShowsTheOverrunAndEndsTheSession) {
  RowWatchingClock watching_clock(sim_.clock, sim_.console);
  // Installed in place of the simulation's clock so that the status row can be seen during the
  // final delay; once the session has ended the row is blank.
  platform::Installed().clock = &watching_clock;
  // Time overrun is shown with a minus sign: -75 s becomes -1:15. Exactly 0 counts as no time left
  // too, and reads -0:00.
  const std::pair<std::int32_t, const char*> kCases[] = {{0, "-0:00 "}, {-75, "-1:15 "}};
  for (const auto& [seconds, field] : kCases) {
    SCOPED_TRACE(seconds);
    OpenRemote(seconds, GraphicsMode::Plain);
    sim_.fossil.ClearSent();
    watching_clock.rows_.clear();
    watching_clock.time_left_attributes_.clear();
    EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
    // ASSERT, because the lines below read element 0. Exactly one entry also shows that no other
    // delay took place.
    ASSERT_EQ(watching_clock.rows_.size(), 1u);  // the wait after the flush
    EXPECT_EQ(watching_clock.rows_[0].substr(73, 6), field);
    EXPECT_EQ(watching_clock.time_left_attributes_[0], DoorSession.TimeOverColour);
    EXPECT_NE(sim_.fossil.Sent().find("* Daily time limit has been exceeded!"), std::string::npos);
  }
}

TEST_F(InputTest, LostCarrierEndsTheWait) {
  OpenRemoteSession();
  sim_.fossil.ClearSent();
  const std::int64_t started = sim_.clock.Now();
  // Carrier drops 5 s into the wait, and the pass that notices it must end the session within 100
  // ms.
  sim_.fossil.DropCarrierAt(In(5'000));
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now() - started, 5'000);
  EXPECT_LT(sim_.clock.Now() - started, 5'100);
  // With the caller gone there is no message to send and no output to flush, so neither text nor
  // driver functions 0x08 and 0x05 may appear.
  EXPECT_EQ(sim_.fossil.Sent(), "");
  EXPECT_EQ(sim_.fossil.CallCount(0x08), 0);
  EXPECT_EQ(sim_.fossil.CallCount(0x05), 0);
}

TEST_F(InputTest, CarrierHookThatReturnsIsCalledAgainOnTheNextPass) {
  OpenRemoteSession();
  int calls = 0;
  // This hook returns instead of ending the program, so the wait goes on. Carrier stays lost, the
  // following passes call the hook again, and the key at 2 s is still returned.
  DoorSession.CarrierLostHook = [&] { ++calls; };
  sim_.fossil.DropCarrierAt(In(1'000));
  sim_.keyboard.PressAt(In(2'000), 'k');
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_GT(calls, 1);
}

TEST_F(InputTest, OnePassWatchesIdleThenTimeThenCarrier) {
  struct Case {
    const char* what;
    std::int32_t seconds_left;
    std::int64_t wait_ms;     // before the call
    bool key_waiting;
    bool carrier_lost;
    const char* sent;         // what the caller received before the end
    bool port_released;
  };
  // Each row makes two things due on the same pass, and the result shows which is handled first.
  // In the first, 300 s is past both the 180 s idle limit and the 100 s left, and the idle message
  // alone is sent. In the second, 20 s against 10 leaves an overrun of 10 s, reported although
  // carrier has gone too. In the third, the key is read but WaitKey does not return it, because
  // the carrier test follows in the same pass.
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
    // The driver's call counts run on from row to row, so the flush is measured as a difference.
    const int flushes = sim_.fossil.CallCount(0x08);
    sim_.clock.Advance(c.wait_ms);
    if (c.carrier_lost) sim_.fossil.DropCarrierAt(In(0));
    if (c.key_waiting) sim_.keyboard.Press('k');
    const std::int64_t started = sim_.clock.Now();
    EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
    EXPECT_LT(sim_.clock.Now() - started, 600);  // on the first pass (and the 500 ms after a flush)
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
    EXPECT_EQ(sim_.fossil.CallCount(0x08) - flushes, c.port_released ? 1 : 0);
    // Also holds for the last row: its key was taken from the keyboard before lost carrier ended
    // the session.
    EXPECT_EQ(sim_.keyboard.KeysLeft(), 0u);
  }
}

TEST_F(InputTest, TimeBetweenCallsIsChargedAtTheNextPassKeyFirst) {
  OpenLocalSession();
  // No pass runs during these 300 s, so the next call charges them all at once. They exceed the
  // 180 s idle limit, and the waiting key saves the session only because keys are read before the
  // limit is tested.
  sim_.clock.Advance(300'000);
  sim_.keyboard.Press('k');
  EXPECT_EQ(WaitKey(), 'k');  // read before the idle limit is tested
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 300);

  sim_.clock.Advance(300'000);
  const std::int64_t before = sim_.clock.Now();
  // The same gap with no key waiting: the idle limit is found exceeded on the first pass, with no
  // new wait.
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_LT(sim_.clock.Now() - before, 100);  // the first pass ends it
}

TEST_F(InputTest, WithoutTimeCountingNeitherLimitIsReachedByWaiting) {
  OpenLocalSession();
  DoorSession.TimeCounting = false;
  // 4000 s is beyond both the 3600 s left and the 180 s idle limit. With counting off neither is
  // charged, so the time-left clock still reads 60:00.
  sim_.keyboard.PressAt(4'000'000, 'k');  // longer than the idle limit and the time left
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(DoorSession.SecondsLeft, 3600);
  EXPECT_EQ(StatusField(74, 6), "60:00 ");
}

TEST_F(InputTest, StatusRowZeroDrawsNothingButStillWatches) {
  OpenSession(1, 2400, "A", "A", 3600, GraphicsMode::Ansi, 0);
  sim_.fossil.ClearSent();
  // 130 s lies in the warning zone of the 180 s limit. The beeps must reach the caller even though
  // there is no status row to draw on.
  sim_.clock.Advance(130'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim_.fossil.Sent(), "\a\a\a");
  sim_.fossil.DropCarrierAt(In(1'000));
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
}

TEST_F(InputTest, LocalSessionMakesNoDriverCall) {
  OpenLocalSession();
  sim_.keyboard.PressAt(10'000, 'a');
  EXPECT_EQ(WaitKey(), 'a');
  PollKey();
  EXPECT_FALSE(RemoteCharWaiting());
  KeyWaiting();
  FlushOutput();
  // The answer to the request is typed at the keyboard, the one place it can come from here, since
  // a local session reads nothing from the driver.
  sim_.keyboard.PressAt(In(100), "\x1b[R");
  EXPECT_TRUE(DetectAnsi());  // typed on the keyboard
  PurgeInput();
  // Covers the whole test, opening the session included: no call above may touch the FOSSIL
  // driver.
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(InputTest, PollKeyMakesOnePassAndZeroesIdleTime) {
  OpenLocalSession();
  sim_.clock.Advance(50'000);
  EXPECT_EQ(PollKey(), 0);
  // The 50 s are charged to SecondsLeft but not carried over as idle time, so a door that polls
  // regularly does not build up to the idle limit.
  EXPECT_EQ(DoorSession.IdleSeconds, 0);
  EXPECT_EQ(DoorSession.SecondsLeft, 3550);
  // PollKey makes its pass without waiting, and the flag has to be true again afterwards so that
  // later calls to WaitKey do wait.
  EXPECT_TRUE(DoorSession.WaitForKey);
}

TEST_F(InputTest, BeforeTheSessionOpensInputIsRefused) {
  sim_.keyboard.Press('k');
  sim_.fossil.ReceiveAt(0, "r");
  const std::int64_t now = sim_.clock.Now();
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
  EXPECT_EQ(sim_.clock.Now(), now);  // not even the clock was read
  // PollKey sets the idle time to 0 even when it is refused; a value other than 0 is needed here
  // to show it.
  DoorSession.IdleSeconds = 5;
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);
  EXPECT_FALSE(RemoteCharWaiting());
  EXPECT_FALSE(DetectAnsi());
  EXPECT_TRUE(KeyWaiting());  // local keys only
  PurgeInput();
  // The refused purge must leave the key where it was, just as the refused reads above did.
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 1u);
  EXPECT_EQ(sim_.fossil.Sent(), "");
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(InputTest, WaitingInputIsSeenButNotTaken) {
  OpenRemoteSession();
  sim_.fossil.ReceiveAt(In(2'000), "a");
  EXPECT_FALSE(RemoteCharWaiting());
  EXPECT_FALSE(KeyWaiting());
  sim_.clock.Advance(2'000);
  EXPECT_TRUE(RemoteCharWaiting());
  EXPECT_TRUE(KeyWaiting());
  // Asking twice must not use up the character: it is still in the driver, and function 0x02,
  // which would take it out, was not called.
  EXPECT_EQ(sim_.fossil.ReceivedLeft(), 1u);
  EXPECT_EQ(sim_.fossil.CallCount(0x02), 0);
}

TEST_F(InputTest, InputFromADisabledSideStaysWaiting) {
  OpenRemoteSession();
  DoorSession.LocalKeysEnabled = false;
  sim_.keyboard.Press('l');
  sim_.fossil.ReceiveAt(In(10'000), "r");
  const int idle_waits = sim_.clock.IdleWaits();
  EXPECT_EQ(WaitKey(), 'r');
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 1u);
  // The loop gives time away only when nothing is waiting on either side. The local key counts as
  // waiting even though its side is switched off, so no idle wait happens before the r arrives.
  EXPECT_EQ(sim_.clock.IdleWaits(), idle_waits);  // input was waiting all along
}

TEST_F(InputTest, PurgeInputDropsWhatHasArrived) {
  OpenRemoteSession();
  sim_.keyboard.PressAt(In(0), "ab");
  sim_.fossil.ReceiveAt(In(0), "xyz");
  sim_.fossil.ReceiveAt(In(5'000), "later");
  PurgeInput();
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 0u);
  // The five characters of "later" have not arrived yet, so the purge leaves them alone; xyz is
  // gone.
  EXPECT_EQ(sim_.fossil.ReceivedLeft(), 5u);
  // The caller's side is emptied with one driver call, not by reading character by character.
  EXPECT_EQ(sim_.fossil.CallCount(0x0A), 1);
}

TEST_F(InputTest, FlushOutputAsksTheDriverOfTheSessionsPort) {
  OpenSession(3, 2400, "A", "A", 60, GraphicsMode::Ansi, 25);
  FlushOutput();
  ASSERT_FALSE(sim_.fossil.Calls().empty());
  EXPECT_EQ(sim_.fossil.Calls().back().function, 0x08);
  // The driver counts ports from 0, so ComPort 3 is its port 2.
  EXPECT_EQ(sim_.fossil.Calls().back().port, 2);
}

TEST_F(InputTest, DetectAnsiWaitsForAllThreeMarks) {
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
  // The marks are ESC, [ and R, in any order and from either side; the digits between them are
  // ignored. The search gives up only when the polls are used up and 3 s have passed. That is why
  // 10 polls still catch an answer at 2 s, and why even 0 polls wait the full 3 s.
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
    // Late input from an earlier row could supply a mark this row is meant to lack, so both sides
    // are emptied first.
    PurgeInput();
    while (sim_.keyboard.KeysLeft() > 0) sim_.keyboard.ReadKey();  // an earlier row's late keys
    DoorSession.AnsiDetectPolls = c.polls;
    sim_.fossil.ClearSent();
    const std::int64_t started = sim_.clock.Now();
    // Arrival times are relative to the start of the row, because the virtual clock runs on from
    // one row to the next.
    for (const Arrival& a : c.remote) sim_.fossil.ReceiveAt(started + a.at_ms, a.bytes);
    for (const Arrival& a : c.keys) sim_.keyboard.PressAt(started + a.at_ms, a.bytes);
    EXPECT_EQ(DetectAnsi(), c.answered) << "after " << sim_.clock.Now() - started << " ms";
    // The four backspaces match the four bytes of the request, moving the cursor back over it on a
    // terminal that prints it as text.
    EXPECT_EQ(sim_.fossil.Sent(), "\x1b[6n\b\b\b\b");
    EXPECT_TRUE(DoorSession.ReleaseTimeSlices);
    if (!c.answered) {
      EXPECT_GE(sim_.clock.Now() - started, 3'000);
      // A large poll count may keep the search going beyond the 3 s minimum, so the upper bound is
      // tested only for the smaller counts.
      if (c.polls < 3000) {
        EXPECT_LT(sim_.clock.Now() - started, 3'100);
      }
    }
  }
}

TEST_F(InputTest, DetectAnsiStopsAtTheMarkThatCompletesTheAnswer) {
  OpenRemoteSession();
  // The cursor position is noted first, since echoing the request or its backspaces on the local
  // screen would move it.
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
  // Minutes, a colon and two-digit seconds, filled with spaces to the width of the field: 65 gives
  // "1:05" and two spaces, so it can be compared with the six columns from 74.
  std::string text = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                     std::to_string(seconds % 60);
  text.resize(6, ' ');
  return text;
}

// The simulation's clock, looking at the status row before every wait it is told about.
class WaitWatchingClock : public platform::Clock {
 public:
  // Takes its starting time on construction, so it has to be created right before the call being
  // measured. The clock, console and record are held by reference and must outlive it.
  WaitWatchingClock(platform::SimClock& clock, platform::SimConsole& console, UnansweredWait& run,
                    bool clocks_seen)
      : clock_(clock), console_(console), run_(run), clocks_seen_(clocks_seen), start_(clock.Now()) {}
  platform::DosDate Date() override { return clock_.Date(); }
  platform::DosTime Time() override { return clock_.Time(); }
  std::int64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  void Delay(std::uint32_t milliseconds) override {
    // Bells are noted before the time moves, so they carry the time at which this wait began and
    // not the time it ended.
    NoteBells();
    run_.delays_at_ms.push_back(clock_.Now() - start_);
    clock_.Delay(milliseconds);
  }
  void IdleWait(std::uint32_t max_milliseconds) override { clock_.IdleWait(max_milliseconds); }
  void IdleWaitUntil(std::uint32_t max_milliseconds, const platform::WakeTimes& wake) override {
    NoteBells();
    // The field is compared only when the status clocks count as seen, no change is due at once
    // and time is left; TimeLeftField cannot write the minus sign of an overrun.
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
    // Adds one entry per new bell and catches up with the console's count, so the three beeps of a
    // warning give three equal times, none of them counted twice.
    for (; bells_ < console_.Bells(); ++bells_) run_.bells_by_ms.push_back(clock_.Now() - start_);
  }

  platform::SimClock& clock_;
  platform::SimConsole& console_;
  int bells_ = 0;
  UnansweredWait& run_;
  bool clocks_seen_;
  std::int64_t start_;
};

// Tick uses the simulation's ordinary waits and serves as the reference. The other two sleep as a
// host would, with the status clocks unseen or seen; when they are seen, the sleeper must also
// wake to redraw them.
enum class Waits { Tick, HostUnseen, HostSeen };

// A local session with the status line, in a simulation of its own, waiting for
// a key that never comes.
UnansweredWait RunUnansweredWait(std::uint16_t inactivity_limit, std::int32_t seconds, Waits waits) {
  UnansweredWait run;
  platform::SimPlatform sim;
  if (waits != Waits::Tick) sim.clock.UseHostLikeWaits(waits == Waits::HostSeen);
  // The record is global, so it is reset to keep settings and flags of the previous run out of
  // this one. The services are then installed before KitStartup and OpenSession make use of them.
  DoorSession = {};
  platform::Installed() = sim.Services();
  KitStartup();
  OpenSession(1, 0, "Test Caller", "Tester", seconds, GraphicsMode::Ansi, 25);
  DoorSession.InactivityLimit = inactivity_limit;
  // Created after the session is open, so the times in the record count from the WaitKey call and
  // leave out the opening.
  WaitWatchingClock clock(sim.clock, sim.console, run, waits == Waits::HostSeen);
  platform::Installed().clock = &clock;
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  run.end_ms = sim.clock.Now() - clock.Start();
  for (std::uint8_t row = 1; row <= 24; ++row) {
    run.screen.append(sim.console.RowText(row));
    run.screen.push_back('\n');
  }
  run.bells = sim.console.Bells();
  run.sleeps = sim.clock.Sleeps();
  // The simulation is local and is destroyed on return, so the installed pointers to it are
  // cleared. The caller has to install services again before using the kit.
  platform::Installed() = {};
  return run;
}

TEST_F(InputTest, SleepingUntilTheMomentsAWaitIsToldKeepsEveryWarningAndLimitOnTime) {
  struct Case {
    const char* what;
    std::uint16_t inactivity_limit;
    std::int32_t seconds;
    std::int64_t end_s;  // when the session ends, from the call
  };
  // The warnings fall at different points: 120 s in the first row, 90 - 60 = 30 s in the second,
  // at once in the third. In the last row the time warning comes at once, the idle zone opens at
  // 100 - 60 = 40 s, and the time limit ends the session at 50 s.
  const Case kCases[] = {
      {"idle warning at 120 s, idle limit at 180 s", 180, 3600, 180},
      {"time warning at 60 s left, time limit", 0, 90, 90},
      {"idle warning zone from the start", 60, 3600, 60},
      {"time warning at once, then the idle limit", 100, 50, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The run with ordinary waits is the standard: its own end is checked against the table first,
    // then each host-like run is checked against it.
    const UnansweredWait tick = RunUnansweredWait(c.inactivity_limit, c.seconds, Waits::Tick);
    ASSERT_GE(tick.end_ms, c.end_s * 1000 - 1000);
    ASSERT_LT(tick.end_ms, c.end_s * 1000 + 200);
    for (const Waits waits : {Waits::HostUnseen, Waits::HostSeen}) {
      SCOPED_TRACE(waits == Waits::HostSeen ? "status clocks seen" : "status clocks unseen");
      const UnansweredWait host = RunUnansweredWait(c.inactivity_limit, c.seconds, waits);
      EXPECT_EQ(host.screen, tick.screen);
      EXPECT_EQ(host.bells, tick.bells);
      EXPECT_LT(std::llabs(host.end_ms - tick.end_ms), 100);
      // The counts must agree before the lists are compared by index; a missing or extra delay
      // stops the test here instead of reading past the end.
      ASSERT_EQ(host.delays_at_ms.size(), tick.delays_at_ms.size());
      for (std::size_t i = 0; i < host.delays_at_ms.size(); ++i) {
        EXPECT_LT(std::llabs(host.delays_at_ms[i] - tick.delays_at_ms[i]), 100) << "delay " << i;
      }
      ASSERT_EQ(host.bells_by_ms.size(), tick.bells_by_ms.size());
      for (std::size_t i = 0; i < host.bells_by_ms.size(); ++i) {
        EXPECT_LT(std::llabs(host.bells_by_ms[i] - tick.bells_by_ms[i]), 100) << "bell " << i;
      }
      EXPECT_EQ(host.late_clocks, 0);
      if (waits == Waits::HostSeen) {
        // Redrawing a clock that changes each second needs about one wake-up a second: a wait of
        // 180 s may sleep at most 182 times.
        EXPECT_LE(host.sleeps, c.end_s + 2);  // one a second
      } else {
        EXPECT_LE(host.sleeps, 4);  // only the thresholds
      }
    }
  }
  // The runs above left no services installed, so the fixture's own simulation is put back.
  platform::Installed() = sim_.Services();
}

TEST_F(InputTest, DetectAnsiSleepsBetweenPollsUntilInputOrTheMinimumWait) {
  struct Case {
    const char* what;
    std::int64_t answer_at_ms;  // 0: none
    std::uint16_t polls;
    bool answered;
    std::int64_t ends_from_ms, ends_before_ms;
  };
  // The upper bounds are tight: an answer must be noticed within 50 ms of arriving, even from a
  // sleep. With no answer, the few polls are soon used up and the 3 s minimum decides the end.
  const Case kCases[] = {
      {"answer after 100 ms", 100, 2500, true, 100, 150},
      {"answer after 2.5 s", 2'500, 2500, true, 2'500, 2'550},
      {"no answer, few polls", 0, 10, false, 3'000, 3'100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    platform::SimPlatform sim;
    // Host-like waits make the clock sleep until the moment it is told, so a sleep that ignored
    // input would show up as a late answer.
    sim.clock.UseHostLikeWaits(false);
    DoorSession = {};
    platform::Installed() = sim.Services();
    KitStartup();
    OpenSession(1, 2400, "Test Caller", "Tester", 3600, GraphicsMode::Ansi, 25);
    DoorSession.AnsiDetectPolls = c.polls;
    const std::int64_t started = sim.clock.Now();
    if (c.answer_at_ms != 0) sim.fossil.ReceiveAt(started + c.answer_at_ms, "\x1b[12;40R");
    // Counted from here so that status requests made while opening the session are left out.
    const int status_calls = sim.fossil.CallCount(0x03);
    EXPECT_EQ(DetectAnsi(), c.answered);
    EXPECT_GE(sim.clock.Now() - started, c.ends_from_ms);
    EXPECT_LT(sim.clock.Now() - started, c.ends_before_ms);
    // Two status requests a poll: a few polls around each sleep, not one a millisecond.
    EXPECT_LT(sim.fossil.CallCount(0x03) - status_calls, 2 * 30);
    EXPECT_TRUE(DoorSession.ReleaseTimeSlices);
  }
  // The last row's simulation no longer exists at this point, so the services that referred to it
  // are replaced by the fixture's.
  platform::Installed() = sim_.Services();
}

}  // namespace
}  // namespace kit
