// The simulated services wired to one virtual clock.
#include "platform/sim/sim_platform.h"

namespace platform {

// Lets idle waits on the shared clock end at the next key, received byte or carrier drop. The
// sources capture this, so the object must stay where it was built.
SimPlatform::SimPlatform() {
  clock.AddEventSource([this] { return keyboard.NextKeyTime(); });
  clock.AddEventSource([this] { return fossil.NextReceiveTime(); });
  clock.AddEventSource([this] { return fossil.CarrierDropTime(); });
}

platform::Services SimPlatform::Services() {
  // Inside the class, plain Services names this method, hence the qualified type.
  platform::Services s;
  s.console = &console;
  s.keyboard = &keyboard;
  s.clock = &clock;
  s.speaker = &speaker;
  s.files = &files;
  s.probes = &probes;
  s.fossil = &fossil;
  s.process = &process;
  return s;
}

}  // namespace platform
