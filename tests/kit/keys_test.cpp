// Tests of reading keys from both sides.
#include "kit/keys.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "kit/ansi_check.h"
#include "kit/door_session.h"
#include "kit/session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::KitTest;
using testing_support::RunToExit;

// Reads keys on a simulated keyboard, FOSSIL driver and clock, so waits of minutes pass without
// real delay. Tests queue input at set virtual times, call the key functions, then check the
// shared DoorSession record, what is still queued and the log of driver calls. Queued times are
// absolute on the virtual clock, so a test that has already moved the clock builds them with In.
class InputTest : public KitTest {
 protected:
  // Seconds from now, in virtual milliseconds.
  std::int64_t In(std::int64_t milliseconds) const { return sim_.clock.Now() + milliseconds; }
};

TEST_F(InputTest, WaitKeyChargesTheWaitAgainstTimeLeft) {
  OpenLocalSession();
  sim_.keyboard.PressAt(90'000, 'y');
  EXPECT_EQ(WaitKey(), 'y');
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 90);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);

  OpenRemoteSession();
  sim_.fossil.ReceiveAt(In(45'500), "r");
  EXPECT_EQ(WaitKey(), 'r');
  // The wait lasted 45.5 s but only 45 whole seconds are charged. Reopening the session had put
  // the time back to 3600, so the 90 s from the local half do not show here.
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 45);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);
}

TEST_F(InputTest, KeyWithoutACharacterReadsAsItsScanCode) {
  OpenLocalSession();
  // A key without a character reaches PollKey as two reads, 0 and then the scan code, so a 0 from
  // PollKey does not prove that the keyboard is empty. WaitKey passes over the 0 and returns 0x3B,
  // the same value as the character ';'.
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
    OpenRemoteSession();
    const KeyHook swallow_x = [](std::uint8_t key) -> std::uint8_t { return key == 'x' ? 0 : key; };
    DoorSession.LocalKeyHook = swallow_x;
    DoorSession.RemoteKeyHook = swallow_x;
    // Without the swallowed key at 150 s the idle limit would end the wait at 180 s.
    if (c.remote) {
      sim_.fossil.ReceiveAt(In(150'000), "x");
      sim_.fossil.ReceiveAt(In(250'000), "y");
    } else {
      sim_.keyboard.PressAt(In(150'000), 'x');
      sim_.keyboard.PressAt(In(250'000), 'y');
    }
    // The swallowed key restarts the idle count at 150 s, so 'y' at 250 s comes after only 100
    // idle seconds.
    EXPECT_EQ(WaitKey(), 'y');
  }
}

TEST_F(InputTest, TimeBetweenCallsIsChargedAtTheNextPassKeyFirst) {
  OpenLocalSession();
  sim_.clock.Advance(300'000);
  sim_.keyboard.Press('k');
  EXPECT_EQ(WaitKey(), 'k');  // read before the idle limit is tested
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 300);

  // The same gap of 300 s, this time with no key queued: the pass finds nothing to read, reaches
  // the idle test and ends the program with exit code 0.
  sim_.clock.Advance(300'000);
  const std::int64_t before = sim_.clock.Now();
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_LT(sim_.clock.Now() - before, 100);  // the first pass ends it
}

TEST_F(InputTest, LocalSessionMakesNoDriverCall) {
  OpenLocalSession();
  sim_.keyboard.PressAt(10'000, 'a');
  EXPECT_EQ(WaitKey(), 'a');
  PollKey();
  EXPECT_FALSE(RemoteCharWaiting());
  KeyWaiting();
  FlushOutput();
  sim_.keyboard.PressAt(In(100), "\x1b[R");
  EXPECT_TRUE(DetectAnsi());  // typed on the keyboard
  PurgeInput();
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(InputTest, PollKeyMakesOnePassAndZeroesIdleTime) {
  OpenLocalSession();
  sim_.clock.Advance(50'000);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);
  EXPECT_EQ(DoorSession.SecondsLeft, 3550);
  EXPECT_TRUE(DoorSession.WaitForKey);
}

TEST_F(InputTest, BeforeTheSessionOpensInputIsRefused) {
  sim_.keyboard.Press('k');
  sim_.fossil.ReceiveAt(0, "r");
  const std::int64_t now = sim_.clock.Now();
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
  EXPECT_EQ(sim_.clock.Now(), now);  // not even the clock was read
  // Set to a nonzero value to show that PollKey clears the idle count even when it is refused.
  DoorSession.IdleSeconds = 5;
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(DoorSession.IdleSeconds, 0);
  EXPECT_FALSE(RemoteCharWaiting());
  EXPECT_FALSE(DetectAnsi());
  EXPECT_TRUE(KeyWaiting());  // local keys only
  PurgeInput();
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
  EXPECT_EQ(sim_.fossil.ReceivedLeft(), 1u);
  EXPECT_EQ(sim_.fossil.CallCount(0x02), 0);
}

TEST_F(InputTest, InputFromADisabledSideStaysWaiting) {
  OpenRemoteSession();
  // The typed 'l' is passed over, not discarded: it is still queued after the wait has returned
  // the caller's 'r'.
  DoorSession.LocalKeysEnabled = false;
  sim_.keyboard.Press('l');
  sim_.fossil.ReceiveAt(In(10'000), "r");
  const int idle_waits = sim_.clock.IdleWaits();
  EXPECT_EQ(WaitKey(), 'r');
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 1u);
  EXPECT_EQ(sim_.clock.IdleWaits(), idle_waits);  // input was waiting all along
}

TEST_F(InputTest, PurgeInputDropsWhatHasArrived) {
  OpenRemoteSession();
  sim_.keyboard.PressAt(In(0), "ab");
  sim_.fossil.ReceiveAt(In(0), "xyz");
  sim_.fossil.ReceiveAt(In(5'000), "later");
  PurgeInput();
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 0u);
  // The five characters of "later" are not due for another 5 s, so they survive. The three that
  // had arrived go with a single purge call to the driver, not one read each.
  EXPECT_EQ(sim_.fossil.ReceivedLeft(), 5u);
  EXPECT_EQ(sim_.fossil.CallCount(0x0A), 1);
}

TEST_F(InputTest, FlushOutputAsksTheDriverOfTheSessionsPort) {
  OpenSession(3, 2400, "A", "A", 60, GraphicsMode::Ansi, 25);
  FlushOutput();
  ASSERT_FALSE(sim_.fossil.Calls().empty());
  EXPECT_EQ(sim_.fossil.Calls().back().function, 0x08);
  // Session ports count from 1 and driver ports from 0, so port 3 is the driver's port 2.
  EXPECT_EQ(sim_.fossil.Calls().back().port, 2);
}

}  // namespace
}  // namespace kit
