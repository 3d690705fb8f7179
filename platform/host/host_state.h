// The host's process-wide state in one owner: the signal dispositions and the wait set.
#pragma once

#include "platform/host/host_signals.h"
#include "platform/host/wait_set.h"

namespace platform::host {

// Lives as long as the door's process (HostPlatform holds it) and puts back what
// it changed when it ends: the signal dispositions as they were found, the wait
// set forgotten. A test makes its own, or none; two in sequence share nothing.
class HostState {
 public:
  HostState() : waits_(signals_.WakeDescriptor()) {}

  WaitSet& Waits() { return waits_; }

 private:
  HostSignals signals_;  // first: the wait set polls its self-pipe
  WaitSet waits_;
};

}  // namespace platform::host
