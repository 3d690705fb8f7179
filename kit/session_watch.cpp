// The session watch: each pass charges the time that went by, then watches the idle
// time, the time left and the carrier, and ends the session when one runs out.
#include "kit/session_watch.h"

#include <cstdint>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/fossil_port.h"
#include "kit/kit_constants.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/status_line.h"
#include "platform/fossil.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr std::uint32_t kIdleBeepPauseMilliseconds = 500;

void WatchIdleTime() {
  const std::int32_t limit = DoorSession.InactivityLimit;
  if (limit == 0) return;
  const std::int32_t idle = DoorSession.IdleSeconds;
  if (idle >= limit) OnInactivity();
  if (limit >= kIdleWarningSeconds && idle >= limit - kIdleWarningSeconds) {
    DrawIdleClock(idle, true);
    if (!DoorSession.IdleWarningGiven) {
      SendText("\a\a");
      platform::Installed().clock->Delay(kIdleBeepPauseMilliseconds);
      SendText("\a");
      DoorSession.IdleWarningGiven = true;
    }
    return;
  }
  DrawIdleClock(idle, false);
}

void WatchTimeLeft() {
  const std::int32_t left = DoorSession.SecondsLeft;
  if (left <= 0) {
    DrawTimeLeftClock(left);
    OnTimeLimit();
  }
  if (left <= kTimeWarningSeconds && !DoorSession.TimeWarningGiven) {
    SendText("\a\a");
    const std::uint8_t attribute = platform::Installed().console->Attribute();
    SetColour(kWarningColour);
    SendLine("\r\n* You have less then 1 minute left online!", 1);
    SetColour(attribute);
    DoorSession.TimeWarningGiven = true;
  }
  if (left > kTimeWarningSeconds) DoorSession.TimeWarningGiven = false;
  DrawTimeLeftClock(left);
}

}  // namespace

bool ChargeElapsedTime() {
  const std::int32_t now = SessionClock();
  const std::int32_t elapsed = WrappedCount(std::int64_t{now} - DoorSession.LastClockReading);
  DoorSession.LastClockReading = now;
  if (!DoorSession.TimeCounting) return elapsed != 0;
  DoorSession.SecondsLeft = WrappedCount(std::int64_t{DoorSession.SecondsLeft} - elapsed);
  DoorSession.IdleSeconds = WrappedCount(std::int64_t{DoorSession.IdleSeconds} + elapsed);
  return elapsed != 0;
}

void WatchTimeAndCarrier() {
  WatchIdleTime();
  WatchTimeLeft();
  TestCarrier();
}

void TestCarrier() {
  if (DoorSession.BaudRate == 0) return;
  const std::uint16_t status = platform::Installed().fossil->Status(FossilPort());
  if ((status & platform::kStatusCarrier) != 0) return;
  if (DoorSession.CarrierLostHook) {
    DoorSession.CarrierLostHook();
  } else {
    OnCarrierLost();
  }
}

void WatchPass(bool new_wait) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  // A local session holds no node, so nothing is charged: the sysop's own run
  // goes on to its end, with no clocks drawn, however long the prompt waits.
  if (DoorSession.BaudRate == 0) return;
  if (new_wait) DoorSession.IdleWarningGiven = false;
  ChargeElapsedTime();
  // Either side's waiting input is the caller's activity, as KeyWaiting sees it.
  if (platform::Installed().keyboard->KeyPressed() || PortInputWaiting()) DoorSession.IdleSeconds = 0;
  WatchTimeAndCarrier();
}

}  // namespace kit
