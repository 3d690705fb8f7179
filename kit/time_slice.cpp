// The time-slice release: the multitasker's share, then the host's sleep.
#include "kit/time_slice.h"

#include "kit/door_session.h"
#include "kit/kit_constants.h"
#include "platform/services.h"

namespace kit {

namespace {

void ReleaseToMultitasker() {
  const platform::Services& services = platform::Installed();
  switch (DoorSession.Multitasker) {
    case Multitasker::DesqView:
      services.probes->DesqviewRelease();
      break;
    case Multitasker::Os2:
    case Multitasker::Windows:
      services.probes->VirtualMachineRelease();
      break;
    default:
      break;
  }
}

}  // namespace

void ReleaseTimeSlice() {
  ReleaseToMultitasker();
  // The host's share of the release: sleep until the keyboard or the caller's line
  // has input, or the tick has passed, so a waiting door costs nothing.
  platform::Installed().clock->IdleWait(kTimeSliceMilliseconds);
}

void ReleaseTimeSlice(const platform::WakeTimes& wake) {
  ReleaseToMultitasker();
  platform::Installed().clock->IdleWaitUntil(kTimeSliceMilliseconds, wake);
}

}  // namespace kit
