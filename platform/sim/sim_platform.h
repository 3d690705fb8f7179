// The whole simulated platform for tests.
#pragma once

#include "platform/services.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_fossil.h"

namespace platform {

// One simulation per service, wired to one virtual clock. Files are the real file
// layer: tests give it a temporary directory.
class SimPlatform {
 public:
  SimPlatform();
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  platform::Services Services();

  SimClock clock;
  SimConsole console;
  SimKeyboard keyboard{clock};
  SimSpeaker speaker{clock};
  SimProbes probes;
  SimFossil fossil{clock};
  SimProcess process;
  Files files;
};

}  // namespace platform
