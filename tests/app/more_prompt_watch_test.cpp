// The MORE prompt's watch: the idle and the time limit end a session there as at any wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

namespace app {
namespace {

class MorePromptWatchTest : public AppTest {
 protected:
  bool ScreenShows(const std::string& text) const {
    for (std::uint8_t row = 1; row <= 25; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(MorePromptWatchTest, ARemoteCallerWhoWalksAwayIsEndedAtTheLimitAndTheNodeFreed) {
  struct Case {
    const char* what;
    int minutes;                 // the drop file's minutes left
    std::int64_t ended_by_ms;    // the session ends by then
    std::int64_t not_before_ms;  // and not before
    const char* message;
  };
  const Case kCases[] = {
      {"idle limit of 180 seconds", 60, 185'000, 180'000, "* Keyboard inactivity timeout!"},
      {"two minutes left", 2, 125'000, 120'000, "* Daily time limit has been exceeded!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    State = AppState{};
    platform::Installed() = sim_.Services();
    WriteBbs(Callers(3), 2400);
    dir_.Write("BBS/DORINFO1.DEF", DropFile(2400, 1, c.minutes));
    const std::int64_t start = sim_.clock.Now();
    sim_.fossil.ReceiveAt(start + 5, "\x1b[1;1R");
    sim_.keyboard.PressAt(start + 600'000, ' ');  // long after either limit
    EXPECT_EQ(RunMain({"BBS"}), 0);
    const std::int64_t took = sim_.clock.Now() - start;
    EXPECT_LE(took, c.ended_by_ms);
    EXPECT_GE(took, c.not_before_ms);
    EXPECT_TRUE(ScreenShows(c.message));
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 2u) << "only the start lines: the list never ended";
    EXPECT_EQ(log[1].substr(6), "> Quorvane Door Excuted by Jane Doe");
    dir_.Write("RA.LOG", "");
    sim_.keyboard.ReadKey();  // the key that stayed unread
  }
}

TEST_F(MorePromptWatchTest, ALocalSessionRunsToItsEndWithNoClocksHoweverLongThePromptWaits) {
  struct Case {
    const char* what;
    std::optional<std::string> drop_file;  // none: no DORINFO1.DEF at all
  };
  const Case kCases[] = {
      {"0 minutes left", DropFile(0, 1, 0)},
      {"no drop file", std::nullopt},
      {"a malformed drop file", std::string(70 * 1024, 'x') + "\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    State = AppState{};
    platform::Installed() = sim_.Services();
    WriteBbs(Callers(3));
    std::filesystem::remove(dir_.Path() / "BBS/DORINFO1.DEF");
    if (c.drop_file) dir_.Write("BBS/DORINFO1.DEF", *c.drop_file);
    const std::int64_t start = sim_.clock.Now();
    sim_.keyboard.PressAt(start + 600'000, ' ');  // past both limits
    EXPECT_EQ(RunMain({"BBS"}), 0);
    EXPECT_GE(sim_.clock.Now() - start, 600'000);
    EXPECT_FALSE(ScreenShows("* Daily time limit"));
    EXPECT_FALSE(ScreenShows("* Keyboard inactivity"));
    EXPECT_EQ(LogLines().size(), 5u);
    // The status row keeps its two labels' colons and nothing more.
    const std::string clocks = Row(25).substr(60);
    EXPECT_EQ(std::count(clocks.begin(), clocks.end(), ':'), 2) << Row(25);
    // The sysop's preview is drawn in the mode the list is made for.
    EXPECT_EQ(kit::DoorSession.GraphicsMode, kit::GraphicsMode::Ansi);
    dir_.Write("RA.LOG", "");
  }
}

TEST_F(MorePromptWatchTest, AKeyAtEveryPromptKeepsTheCallerPastTheIdleLimit) {
  // Three prompts 100 seconds apart: 300 seconds in all, none of them idle for 180.
  WriteBbs(Callers(25));
  for (int i = 1; i <= 3; ++i) sim_.keyboard.PressAt(100'000LL * i, ' ');
  EXPECT_EQ(RunMain({"BBS"}), 0);
  EXPECT_GE(sim_.clock.Now(), 300'000);
  EXPECT_EQ(LogLines().size(), 5u);
  EXPECT_FALSE(ScreenShows("inactivity"));
}

}  // namespace
}  // namespace app
