// Test support: one whole remote run of the door, as a fresh process would make it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/entry.h"
#include "kit/door_session.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"
#include "tests/app/screen_snapshot.h"
#include "tests/support/test_support.h"

namespace app {

// Zeroed kit and application state and a simulation of its own, installed
// from construction to destruction: a test puts options into State between
// the two. The caller's terminal answers the cursor probe, and two keys come
// ten virtual seconds apart, enough for a list of one page.
class FreshRemoteRun {
 public:
  FreshRemoteRun() : keyboard(sim.keyboard, sim.console) {
    kit::DoorSession = {};
    State = AppState{};
    platform::Installed() = sim.Services();
    platform::Installed().keyboard = &keyboard;
    sim.fossil.ReceiveAt(sim.clock.Now() + 5, "\x1b[1;1R");
    for (int i = 1; i <= 2; ++i) sim.keyboard.PressAt(10'000LL * i, ' ');
  }
  ~FreshRemoteRun() { platform::Installed() = {}; }
  FreshRemoteRun(const FreshRemoteRun&) = delete;
  FreshRemoteRun& operator=(const FreshRemoteRun&) = delete;

  // The door on BBSDIR "BBS" below the current directory; its exit code.
  int Run() {
    sim.process.arguments = {"BBS"};
    return testing_support::RunToExit([] { Main(); });
  }

  // The rows from `first_row` on are `rows`, then the rule, then the totals
  // line "Total of N Callers to BOARD" counting them, on the one page shown.
  void ExpectPage(const std::vector<std::string>& rows, const std::string& board, int first_row = 7) const {
    ASSERT_EQ(keyboard.snapshots.size(), 1u);
    const ScreenSnapshot& page = keyboard.snapshots[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(page.RowText(first_row + static_cast<int>(i)), rows[i]) << "row " << first_row + static_cast<int>(i);
    }
    const int after = first_row + static_cast<int>(rows.size());
    EXPECT_EQ(page.RowText(after), std::string(80, '\xC4'));
    const std::string total = "Total of " + std::to_string(rows.size()) + " Callers to " + board;
    EXPECT_EQ(page.RowText(after + 2).substr((80 - total.size()) / 2, total.size()), total);
  }

  platform::SimPlatform sim;
  SnapshotKeyboard keyboard;
};

}  // namespace app
