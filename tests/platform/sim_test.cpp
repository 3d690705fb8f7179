// Tests of the simulated platform.
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform {
namespace {

// Each test gets a new fixture, and so its own platform with virtual time at 0, nothing scripted
// and the carrier up.
class SimTest : public ::testing::Test {
 protected:
  SimPlatform sim_;
};

TEST_F(SimTest, IdleWaitStopsAtTheNextScriptedKey) {
  sim_.keyboard.PressAt(250, 'a');
  sim_.clock.IdleWait(1000);
  EXPECT_EQ(sim_.clock.Now(), 250);
  EXPECT_TRUE(sim_.keyboard.KeyPressed());
  EXPECT_EQ(sim_.keyboard.ReadKey(), 'a');
  // A wait cut short still counts as one wait.
  EXPECT_EQ(sim_.clock.IdleWaits(), 1);
}

TEST_F(SimTest, IdleWaitWithNothingScriptedWaitsTheWholeTime) {
  sim_.keyboard.PressAt(5000, 'z');  // later than the wait
  sim_.clock.IdleWait(1000);
  EXPECT_EQ(sim_.clock.Now(), 1000);
  EXPECT_FALSE(sim_.keyboard.KeyPressed());
}

TEST_F(SimTest, IdleWaitStopsAtTheFirstOfRemoteInputAndCarrierLoss) {
  // The events are scripted out of order, at 400, 300 and 500, and the waits must still stop at
  // them by time.
  sim_.fossil.ReceiveAt(400, "x");
  sim_.fossil.DropCarrierAt(300);
  sim_.keyboard.PressAt(500, 'k');
  sim_.clock.IdleWait(1000);
  EXPECT_EQ(sim_.clock.Now(), 300);
  EXPECT_FALSE(sim_.fossil.CarrierPresent());
  // An event wakes a wait once. The carrier lost at 300 does not end this wait at once, and the
  // unread byte from 400 does not end the next, which runs on to the key at 500.
  sim_.clock.IdleWait(1000);
  EXPECT_EQ(sim_.clock.Now(), 400);
  sim_.clock.IdleWait(1000);
  EXPECT_EQ(sim_.clock.Now(), 500);
}

TEST_F(SimTest, IdleWaitAlwaysMovesTime) {
  // A polling loop that waits zero milliseconds must still end.
  const std::int64_t before = sim_.clock.Now();
  sim_.clock.IdleWait(0);
  EXPECT_GT(sim_.clock.Now(), before);
}

TEST_F(SimTest, KeysComeInTimeOrderAndReadKeyWaitsForTheNext) {
  // The later keys are scripted first, so the queue has to sort by time while keeping b before c,
  // which are due together.
  sim_.keyboard.PressAt(200, "bc");
  sim_.keyboard.PressAt(100, 'a');
  sim_.keyboard.PressScanAt(300, 0x3B);  // F1: 0, then its scan code
  EXPECT_FALSE(sim_.keyboard.KeyPressed());
  const struct {
    std::uint8_t key;
    std::int64_t at_ms;
  } expected[] = {{'a', 100}, {'b', 200}, {'c', 200}, {0, 300}, {0x3B, 300}};
  for (const auto& row : expected) {
    SCOPED_TRACE(row.key);
    // Reading a key that is not due yet moves the clock to its time: a takes it to 100 and b to
    // 200, while c is already due and moves nothing. F1 takes two reads, both at 300.
    EXPECT_EQ(sim_.keyboard.ReadKey(), row.key);
    EXPECT_EQ(sim_.clock.Now(), row.at_ms);
  }
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 0u);
  EXPECT_EQ(sim_.keyboard.ReadKey(), 0);  // nothing scripted: no wait, no key
  EXPECT_EQ(sim_.clock.Now(), 300);
}

TEST_F(SimTest, ReadingsAndDelaysMoveVirtualTime) {
  const std::int64_t first = sim_.clock.MonotonicMilliseconds();
  const std::int64_t second = sim_.clock.MonotonicMilliseconds();
  // Even looking at the clock moves it by a fixed step, so a loop that only polls the time comes
  // to an end.
  EXPECT_EQ(second - first, SimClock::kReadingStepMilliseconds);
  sim_.clock.Delay(150);
  sim_.clock.Delay(50);
  // From the second reading to this one lie the delays, 150 + 50, and the step of this reading
  // itself.
  EXPECT_EQ(sim_.clock.MonotonicMilliseconds() - second, 200 + SimClock::kReadingStepMilliseconds);
  EXPECT_EQ(sim_.clock.TotalDelayMilliseconds(), 200);
  ASSERT_EQ(sim_.clock.Delays().size(), 2u);
  EXPECT_EQ(sim_.clock.Delays()[0], 150u);
}

TEST_F(SimTest, DateAndTimeRollOverMidnight) {
  // 2028 divides by 4 and so has a 29 February; 2100 divides by 100 but not by 400 and has none.
  const struct {
    const char* what;
    int year, month, day;
    DosDate next_day;
  } cases[] = {
      {"new year", 2026, 12, 31, {2027, 1, 1}},
      {"leap day", 2028, 2, 28, {2028, 2, 29}},
      {"after the leap day", 2028, 2, 29, {2028, 3, 1}},
      {"no leap day in 2100", 2100, 2, 28, {2100, 3, 1}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // A separate clock for each row, so that the readings before it can be counted exactly.
    SimClock clock;
    clock.SetWallClock(row.year, row.month, row.day, 23, 59, 59);
    const DosTime before = clock.Time();  // each reading is one millisecond later
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.minute, 59);
    EXPECT_EQ(before.second, 59);
    const DosDate today = clock.Date();
    EXPECT_EQ(today.year, row.year);
    EXPECT_EQ(today.month, row.month);
    EXPECT_EQ(today.day, row.day);
    // Time and Date have taken the clock 2 ms past 23:59:59, and 996 more make 998. The next Date
    // reads at 999 ms, still the old day, and the one after it at 1000 ms, which is midnight.
    clock.Advance(1000 - 4);  // the next reading falls 1 ms before midnight
    const DosDate still = clock.Date();
    EXPECT_EQ(still.day, row.day);
    const DosDate tomorrow = clock.Date();
    EXPECT_EQ(tomorrow.year, row.next_day.year);
    EXPECT_EQ(tomorrow.month, row.next_day.month);
    EXPECT_EQ(tomorrow.day, row.next_day.day);
    const DosTime after = clock.Time();
    EXPECT_EQ(after.hour, 0);
    EXPECT_EQ(after.minute, 0);
    EXPECT_EQ(after.second, 0);
  }
}

TEST_F(SimTest, WallClockIsSetAtTheCurrentVirtualMoment) {
  // Time that passed before the clock was set must not be added to it: 8:30:00 plus the later 90
  // seconds gives 8:31:30.
  sim_.clock.Advance(123'456);
  sim_.clock.SetWallClock(1999, 6, 15, 8, 30, 0);
  sim_.clock.Advance(90'000);
  const DosTime time = sim_.clock.Time();
  EXPECT_EQ(time.hour, 8);
  EXPECT_EQ(time.minute, 31);
  EXPECT_EQ(time.second, 30);
}

TEST_F(SimTest, FossilDeliversScriptedBytesWhenTheyAreDue) {
  constexpr std::uint16_t kPort = 0;
  sim_.fossil.ReceiveAt(100, "hi");
  EXPECT_EQ(sim_.fossil.Status(kPort) & kStatusInputWaiting, 0);
  EXPECT_NE(sim_.fossil.Status(kPort) & kStatusCarrier, 0);
  sim_.clock.Advance(100);
  EXPECT_NE(sim_.fossil.Status(kPort) & kStatusInputWaiting, 0);
  EXPECT_EQ(sim_.fossil.Receive(kPort), 'h');
  EXPECT_EQ(sim_.fossil.Receive(kPort), 'i');
  EXPECT_EQ(sim_.fossil.Status(kPort) & kStatusInputWaiting, 0);
  // Calls are counted by FOSSIL function number. 02h is the receive call, made twice above, and
  // the status calls are not mixed in.
  EXPECT_EQ(sim_.fossil.CallCount(0x02), 2);
}

TEST_F(SimTest, FossilPurgeDropsOnlyWhatHasArrived) {
  constexpr std::uint16_t kPort = 1;
  // These three bytes are due at once and so count as arrived; the three scripted for 500 do not,
  // and must survive the purge.
  sim_.fossil.ReceiveAt(0, "old");
  sim_.fossil.ReceiveAt(500, "new");
  sim_.fossil.PurgeInput(kPort);
  EXPECT_EQ(sim_.fossil.ReceivedLeft(), 3u);
  EXPECT_EQ(sim_.fossil.Receive(kPort), 'n');
  EXPECT_EQ(sim_.clock.Now(), 500);  // receive waits for the byte, like the driver
}

TEST_F(SimTest, FossilRecordsWhatIsSentAndLosesCarrierOnTime) {
  constexpr std::uint16_t kPort = 0;
  sim_.fossil.DropCarrierAt(1000);
  for (const char c : std::string("AB\r\n")) sim_.fossil.Transmit(kPort, static_cast<std::uint8_t>(c));
  EXPECT_EQ(sim_.fossil.Sent(), "AB\r\n");
  EXPECT_NE(sim_.fossil.Status(kPort) & kStatusCarrier, 0);
  sim_.clock.Advance(1000);
  EXPECT_EQ(sim_.fossil.Status(kPort) & kStatusCarrier, 0);
  // Transmit answers with the port's status, so a sender learns of the lost carrier from the call
  // itself.
  EXPECT_EQ(sim_.fossil.Transmit(kPort, 'C') & kStatusCarrier, 0);
  // The signature says only that a driver is there, so it is given even with the carrier gone,
  // until the driver itself is taken away.
  EXPECT_EQ(sim_.fossil.Initialise(kPort), kFossilSignature);
  sim_.fossil.SetNoDriver();
  EXPECT_NE(sim_.fossil.Initialise(kPort), kFossilSignature);
}

}  // namespace
}  // namespace platform
