// Tests of session open and the session clock.
#include "kit/session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/door_session.h"
#include "kit/drop_file.h"
#include "kit/keys.h"
#include "kit/output.h"
#include "platform/sim/sim_clock.h"
#include "tests/support/call_watching_fossil.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::CallWatchingFossil;
using testing_support::Functions;
using testing_support::KitTest;

// The virtual clock, with a picture of the status row taken at every delay: the
// driver messages stand there only while OpenSession waits for the driver.
class DelayWatchingClock : public platform::Clock {
 public:
  // Both objects are held by reference and must outlive this clock.
  DelayWatchingClock(platform::SimClock& clock, platform::Console& console)
      : clock_(clock), console_(console) {}
  platform::DosDate Date() override { return clock_.Date(); }
  platform::DosTime Time() override { return clock_.Time(); }
  std::int64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  // The pictures are taken before the wait is passed on, so they show what the user sees while it
  // lasts.
  void Delay(std::uint32_t milliseconds) override {
    // Status row 0 means no status row; row 25 is then pictured, so a test can show that nothing
    // was drawn there.
    rows_.emplace_back(console_.RowText(DoorSession.StatusRow == 0 ? 25 : DoorSession.StatusRow));
    // Column 80 is the far end of the row, so its colour shows that the message painted the full
    // width and not just its text.
    attributes_.push_back(console_.AttributeAt(80, 25));
    clock_.Delay(milliseconds);
  }
  void IdleWait(std::uint32_t max_milliseconds) override { clock_.IdleWait(max_milliseconds); }

  // Entries with the same index in the two lists belong to the same Delay call. IdleWait adds
  // none.
  std::vector<std::string> rows_;
  std::vector<std::uint8_t> attributes_;

 private:
  platform::SimClock& clock_;
  platform::Console& console_;
};

// Installs the watching clock in place of the plain simulated one. The base class, which holds the
// simulation, is built first, then the clock member that refers to it, and only then does the
// constructor body publish the clock's address, so a session opened in a test already waits on it.
class SessionTest : public KitTest {
 protected:
  SessionTest() { platform::Installed().clock = &watching_clock_; }

  void OpenRemote(std::int32_t port = 1, std::uint8_t status_row = 25) {
    OpenSession(port, 2400, "Test Caller", "Tester", 3600, GraphicsMode::Ansi, status_row);
  }

  DelayWatchingClock watching_clock_{sim_.clock, sim_.console};
};

// Fills the text with spaces to the 80 columns of a screen row, the form in which the rows are
// compared; longer text would be cut.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

TEST_F(SessionTest, PortBelowOneBecomesOne) {
  const std::pair<std::int32_t, std::int32_t> kCases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}};
  for (const auto& [port, expected] : kCases) {
    SCOPED_TRACE(port);
    OpenSession(port, 0, "A", "A", 60, GraphicsMode::Ansi, 25);
    EXPECT_EQ(DoorSession.ComPort, expected);
  }
}

// Opening locally must leave both the driver and the clock untouched: with no driver to settle,
// there is no one-second wait. The bell is enabled on the local console instead.
TEST_F(SessionTest, LocalSessionMakesNoDriverCallAndDoesNotWait) {
  OpenLocalSession();
  EXPECT_TRUE(sim_.fossil.Calls().empty());
  EXPECT_TRUE(sim_.clock.Delays().empty());
  EXPECT_TRUE(DoorSession.LocalBell);
  EXPECT_TRUE(DoorSession.SessionOpen);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_EQ(DoorSession.UserName.View(), "Test Caller");
  EXPECT_EQ(DoorSession.UserAlias.View(), "Tester");
  EXPECT_NE(sim_.console.RowText(25).find("Test Caller"), std::string_view::npos);
}

TEST_F(SessionTest, RemoteSessionShowsTheDriverWhileItSettles) {
  OpenRemote(3);
  // Function 04h initialises the driver and 1Bh then asks for its identification, which supplies
  // the name shown during the wait.
  EXPECT_EQ(Functions(sim_.fossil), (std::vector<std::uint8_t>{0x04, 0x1B}));
  // The driver counts ports from 0 and the session from 1, so COM3 goes out as port 2.
  for (const auto& call : sim_.fossil.Calls()) EXPECT_EQ(call.port, 2);
  EXPECT_EQ(sim_.clock.Delays(), std::vector<std::uint32_t>{1000});
  ASSERT_EQ(watching_clock_.rows_.size(), 1u);
  EXPECT_EQ(watching_clock_.rows_[0], Padded(" Driver: Simulated FOSSIL driver"));
  EXPECT_EQ(watching_clock_.attributes_[0], DoorSession.StatusBarColour);
  EXPECT_EQ(DoorSession.FossilDriverName.View(), "Simulated FOSSIL driver");
  EXPECT_FALSE(DoorSession.LocalBell);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  // The bar replaces the message once the caller's data is stored.
  EXPECT_NE(sim_.console.RowText(25).find("Test Caller"), std::string_view::npos);
}

// Pins the order inside OpenSession: the port, the open flag and the active flag are set before
// the driver is initialised, but the caller's name is stored only afterwards. The port of -2 is
// already corrected to 1 by then.
TEST_F(SessionTest, DriverIsInitialisedUnderItsMessageBeforeTheCallerIsStored) {
  CallWatchingFossil watching_fossil(sim_.fossil, sim_.clock, sim_.console);
  platform::Installed().fossil = &watching_fossil;
  OpenSession(-2, 2400, "Test Caller", "Tester", 3600, GraphicsMode::Ansi, 25);
  ASSERT_EQ(watching_fossil.pictures_.size(), 1u);
  const CallWatchingFossil::Picture& at_init = watching_fossil.pictures_[0];
  EXPECT_EQ(at_init.function, 0x04);
  EXPECT_EQ(at_init.row, Padded(" Initializing Fossil Communications Driver... "));
  EXPECT_EQ(at_init.row_attribute, DoorSession.StatusBarColour);
  EXPECT_FALSE(at_init.local_bell);
  EXPECT_TRUE(at_init.session_open);
  EXPECT_TRUE(at_init.fossil_active);
  EXPECT_EQ(at_init.com_port, 1);
  EXPECT_EQ(at_init.user_name, "");  // the name comes after the driver's wait
  EXPECT_EQ(DoorSession.UserName.View(), "Test Caller");
}

// Two limits apply. The stored name keeps 80 of the 100 characters, while the row has room for
// only 71 of them after the nine characters of " Driver: ".
TEST_F(SessionTest, LongIdentificationIsCutAtColumnEighty) {
  const std::string identification(100, 'x');
  sim_.fossil.SetIdentification(identification);
  OpenRemote();
  EXPECT_EQ(DoorSession.FossilDriverName.View(), std::string(80, 'x'));
  ASSERT_EQ(watching_clock_.rows_.size(), 1u);
  EXPECT_EQ(watching_clock_.rows_[0], " Driver: " + std::string(71, 'x'));
  EXPECT_EQ(sim_.console.CharAt(1, 24), ' ');  // nothing ran on past the row
}

// A missing driver is reported through DoorError and does not stop the opening. The identification
// is not requested, so the name stays empty and the first message remains on the row through the
// usual wait. FossilActive stays true, and later output still goes to the driver.
TEST_F(SessionTest, NoDriverSignatureSetsErrorTwoAndTheSessionGoesOn) {
  sim_.fossil.SetNoDriver();
  OpenRemote();
  EXPECT_EQ(DoorSession.DoorError, DoorError::NoFossilDriver);
  EXPECT_EQ(Functions(sim_.fossil), std::vector<std::uint8_t>{0x04});
  EXPECT_TRUE(DoorSession.FossilDriverName.Empty());
  ASSERT_EQ(watching_clock_.rows_.size(), 1u);
  EXPECT_EQ(watching_clock_.rows_[0], Padded(" Initializing Fossil Communications Driver... "));
  EXPECT_EQ(sim_.clock.Delays(), std::vector<std::uint32_t>{1000});
  EXPECT_TRUE(DoorSession.SessionOpen);
  EXPECT_TRUE(DoorSession.FossilActive);
  EXPECT_EQ(DoorSession.BaudRate, 2400);
  SendText("hi");
  EXPECT_EQ(sim_.fossil.Sent(), "hi");
}

// Hiding the status row suppresses only the display: the mark in row 25 survives the wait, yet the
// driver's name is still fetched and stored.
TEST_F(SessionTest, StatusRowZeroShowsNoDriverMessage) {
  sim_.console.ScreenMemory()[2 * (24 * 80)] = 'Z';  // column 1, row 25
  OpenRemote(1, 0);
  ASSERT_EQ(watching_clock_.rows_.size(), 1u);
  EXPECT_EQ(watching_clock_.rows_[0], "Z" + std::string(79, ' '));
  EXPECT_EQ(DoorSession.FossilDriverName.View(), "Simulated FOSSIL driver");
}

// This is not a plain clamp to 60000: that value passes unchanged, while 60001 and above drop to
// 59999, which is 999:59 in minutes and seconds and fills the six columns of the time-left clock.
// Zero and negative times are kept as they are.
TEST_F(SessionTest, SecondsAboveSixtyThousandAreLowered) {
  const std::pair<std::int32_t, std::int32_t> kCases[] = {
      {60000, 60000}, {60001, 59999}, {1'000'000, 59999}, {-30, -30}, {0, 0}};
  for (const auto& [seconds, expected] : kCases) {
    SCOPED_TRACE(seconds);
    OpenSession(1, 0, "A", "A", seconds, GraphicsMode::Ansi, 25);
    EXPECT_EQ(DoorSession.SecondsLeft, expected);
    EXPECT_EQ(DoorSession.IdleSeconds, 0);
  }
}

TEST_F(SessionTest, OpenHookRunsBeforeAnythingElse) {
  // The starting values differ from the expected ones, so the test also fails if the hook never
  // runs.
  bool open_at_hook = true;
  std::uint8_t row_at_hook = 0;
  DoorSession.SessionOpenHook = [&] {
    open_at_hook = DoorSession.SessionOpen;
    row_at_hook = DoorSession.StatusRow;
  };
  OpenSession(1, 0, "A", "A", 60, GraphicsMode::Ansi, 10);
  EXPECT_FALSE(open_at_hook);
  // The requested row 10 is not stored yet when the hook runs, so it still sees 25.
  EXPECT_EQ(row_at_hook, 25);
  EXPECT_EQ(DoorSession.StatusRow, 10);
}

TEST_F(SessionTest, OpensFromTheDropFile) {
  dir_.Write("DORINFO1.DEF",
             "BBS\r\nS\r\nP\r\nCOM2\r\n9600 ARQ\r\n\r\nMARY\r\nJONES\r\nTOWN\r\n2\r\n10\r\n1001\r\n");
  // Reading fills the session record, and OpenSessionFromDropFile then opens from it, so the file
  // must be written and read first.
  ReadDropFile("");
  OpenSessionFromDropFile(25);
  EXPECT_EQ(DoorSession.ComPort, 2);
  EXPECT_EQ(DoorSession.BaudRate, 9600);
  EXPECT_EQ(DoorSession.UserName.View(), "Mary Jones");
  EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Avatar);
  // 1001 minutes are 60060 seconds, above the 60000 bound, so they are lowered to 59999.
  EXPECT_EQ(DoorSession.SecondsLeft, 59999);
  ASSERT_FALSE(sim_.fossil.Calls().empty());
  EXPECT_EQ(sim_.fossil.Calls()[0].port, 1);
}

// The count uses a fixed calendar of 365-day years with a 28-day February, so 1 March is always 59
// days after 1 January. The day of the month is added whole, which makes 1 January 1980 count as
// one day, 86400 seconds. Even the leap year 1980 adds only 31536000 seconds.
TEST(DosClockSecondsTest, CountsDaysBeforeEachMonth) {
  const std::int32_t kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::int32_t january = DosClockSeconds({1990, 1, 1}, {});
  for (std::uint8_t month = 1; month <= 12; ++month) {
    SCOPED_TRACE(static_cast<int>(month));
    EXPECT_EQ(DosClockSeconds({1990, month, 1}, {}) - january, kDaysBeforeMonth[month - 1] * 86400);
  }
  EXPECT_EQ(DosClockSeconds({1980, 1, 1}, {0, 0, 0, 0}), 86400);
  EXPECT_EQ(DosClockSeconds({1981, 1, 1}, {}) - DosClockSeconds({1980, 1, 1}, {}), 31536000);
}

TEST(DosClockSecondsTest, GrowsByOneAcrossDayAndYearEnds) {
  struct Case {
    const char* what;
    platform::DosDate before_date;
    platform::DosTime before_time;
    platform::DosDate after_date;
    platform::DosTime after_time;
    std::int32_t difference;
  };
  // In the fixed calendar 29 February is 31 + 29 = 60 days into the year, and 1 March is 59 + 1 =
  // 60, hence the difference of 0.
  const Case kCases[] = {
      {"midnight", {1995, 6, 14}, {23, 59, 59, 0}, {1995, 6, 15}, {0, 0, 0, 0}, 1},
      {"new year", {1995, 12, 31}, {23, 59, 59, 0}, {1996, 1, 1}, {0, 0, 0, 0}, 1},
      {"29 February is 1 March", {1996, 3, 1}, {12, 0, 0, 0}, {1996, 2, 29}, {12, 0, 0, 0}, 0},
      {"hundredths ignored", {1995, 6, 14}, {10, 0, 0, 0}, {1995, 6, 14}, {10, 0, 0, 99}, 0},
      // 2049 lies beyond the 32-bit count: the wrapped difference still holds.
      {"wrapping", {2048, 12, 31}, {23, 59, 59, 0}, {2049, 1, 1}, {0, 0, 0, 0}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::int32_t before = DosClockSeconds(c.before_date, c.before_time);
    const std::int32_t after = DosClockSeconds(c.after_date, c.after_time);
    // The subtraction is done unsigned, where wrapping is defined, and then read back as signed.
    // Subtracting the signed values directly could overflow.
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(after) - static_cast<std::uint32_t>(before)),
              c.difference);
  }
  // 69 years of 365 days plus one day are 25186 days or 2176070400 seconds, which exceeds
  // 2147483647 and wraps to -2118896896.
  EXPECT_LT(DosClockSeconds({2049, 1, 1}, {}), 0);
}

// A month outside 1 to 12 adds no days, so it counts like January and does not index past the
// table.
TEST(DosClockSecondsTest, MonthOutsideTheCalendarReadsNoTable) {
  EXPECT_EQ(DosClockSeconds({1990, 0, 1}, {}), DosClockSeconds({1990, 1, 1}, {}));
  EXPECT_EQ(DosClockSeconds({1990, 13, 1}, {}), DosClockSeconds({1990, 1, 1}, {}));
}

// SessionClock must follow elapsed time, not the date and time of day. In each case ten real
// seconds pass while the wall clock jumps, and the session clock must grow by exactly 10.
TEST_F(SessionTest, SessionClockFollowsRealSecondsWhateverTheWallClockDoes) {
  struct Case {
    const char* what;
    int year, month, day, hour, minute, second;
  };
  const Case kCases[] = {
      {"set back an hour (end of summer time)", 2026, 10, 25, 2, 0, 0},
      {"set forward an hour (start of summer time)", 2026, 3, 29, 4, 0, 0},
      {"a day after 29 February", 2028, 3, 1, 0, 0, 5},
      {"a year back", 2025, 1, 1, 0, 0, 0},
  };
  sim_.clock.SetWallClock(2028, 2, 29, 23, 59, 55);
  std::int32_t previous = SessionClock();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sim_.clock.Advance(10'000);
    sim_.clock.SetWallClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    const std::int32_t now = SessionClock();
    EXPECT_EQ(now - previous, 10);
    // Carrying the value forward measures each jump on its own.
    previous = now;
  }
}

TEST_F(SessionTest, WallClockSetBackDuringAWaitChargesOnlyTheRealWait) {
  OpenLocalSession();
  sim_.clock.Advance(30'000);
  sim_.clock.SetWallClock(2026, 12, 22, 9, 0, 30);  // an hour back
  sim_.keyboard.PressAt(60'500, 'k');
  EXPECT_EQ(WaitKey(), 'k');
  // The key arrives 60.5 seconds after opening, and only the 60 whole seconds are charged,
  // whatever the hour's change did.
  EXPECT_EQ(DoorSession.SecondsLeft, 3600 - 60);
}

}  // namespace
}  // namespace kit
