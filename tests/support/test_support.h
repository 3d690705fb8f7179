// Test support: the kit fixture and running a door to its exit.
#pragma once

#include <gtest/gtest.h>


#include "kit/door_session.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// The exit code, or a test failure if the process didn't end.
template <typename Body>
int RunToExit(Body&& body) {
  try {
    body();
  } catch (const platform::ProcessEnded& ended) {
    return ended.exit_code;
  }
  ADD_FAILURE() << "the process did not end";
  return -1;
}

// Every kit test starts from process start: a zeroed record, the simulations
// installed, KitStartup run, and a temporary directory as the current one.
class KitTest : public ::testing::Test {
 protected:
  KitTest() {
    kit::DoorSession = {};
    platform::Installed() = sim_.Services();
    std::filesystem::current_path(dir_.Path());
    kit::KitStartup();
  }
  ~KitTest() override { platform::Installed() = {}; }

  // Rate 0: no FOSSIL call is made.
  void OpenLocalSession(kit::GraphicsMode mode = kit::GraphicsMode::Ansi);
  // Rate 2400 on COM1, through the simulated driver.
  void OpenRemoteSession(kit::GraphicsMode mode = kit::GraphicsMode::Ansi);

  platform::SimPlatform sim_;
  TempDir dir_;
};

inline void KitTest::OpenLocalSession(kit::GraphicsMode mode) {
  kit::OpenSession(1, 0, "Test Caller", "Tester", 3600, mode, 25);
}

inline void KitTest::OpenRemoteSession(kit::GraphicsMode mode) {
  kit::OpenSession(1, 2400, "Test Caller", "Tester", 3600, mode, 25);
}

}  // namespace testing_support
