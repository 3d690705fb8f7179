// The wake-up schedule: the moments at which the watches act, from the session clock.
#include "kit/wake_schedule.h"

#include <cstdint>
#include <optional>

#include "kit/time_slice.h"
#include "kit/session.h"
#include "kit/session_watch.h"

namespace kit {
namespace {

// The monotonic moment at which the session clock reads `seconds` more than at
// the latest pass.
std::int64_t MomentOfReading(const DoorSessionRecord& session, std::int64_t seconds) {
  const std::int32_t since_base =
      WrappedCount(std::int64_t{session.LastClockReading} - session.ClockBaseReading);
  return session.ClockBaseMilliseconds + (std::int64_t{since_base} + seconds) * 1000;
}

// Seconds from the latest reading until the idle or the time watch acts without
// input (a warning, a limit); 0 when it acts in this pass, none when it never does.
std::optional<std::int64_t> SecondsUntilWatchesAct(const DoorSessionRecord& session) {
  std::optional<std::int64_t> soonest;
  const auto consider = [&soonest](std::int64_t seconds) {
    if (!soonest || seconds < *soonest) soonest = seconds;
  };
  const std::int64_t limit = session.InactivityLimit;
  if (limit != 0) {
    const std::int64_t idle = session.IdleSeconds;
    const bool has_zone = limit >= kIdleWarningSeconds;
    const std::int64_t zone = limit - kIdleWarningSeconds;
    if (idle >= limit || (has_zone && idle >= zone && !session.IdleWarningGiven)) {
      consider(0);
    } else if (session.TimeCounting) {
      consider((has_zone && idle < zone ? zone : limit) - idle);
    }
  }
  const std::int64_t left = session.SecondsLeft;
  if (left <= 0 || (left <= kTimeWarningSeconds && !session.TimeWarningGiven)) {
    consider(0);
  } else if (session.TimeCounting) {
    consider(left > kTimeWarningSeconds ? left - kTimeWarningSeconds : left);
  }
  return soonest;
}

}  // namespace

platform::WakeTimes NextWakeTimes(const DoorSessionRecord& session, bool fresh_reading) {
  platform::WakeTimes wake;
  if (session.StatusRow != 0) {
    if (fresh_reading) {
      wake.clocks_change = platform::WakeTimes::kAtOnce;
    } else if (session.TimeCounting) {
      wake.clocks_change = MomentOfReading(session, 1);
    }
  }
  if (const std::optional<std::int64_t> seconds = SecondsUntilWatchesAct(session)) {
    wake.door_acts = *seconds == 0 ? platform::WakeTimes::kAtOnce : MomentOfReading(session, *seconds);
  }
  return wake;
}

void ReleaseWhileWaiting(bool fresh_reading) {
  // A single poll's caller may poll again at once: it gets the plain tick.
  if (!DoorSession.WaitForKey || !DoorSession.ClockBaseTaken) {
    ReleaseTimeSlice();
    return;
  }
  ReleaseTimeSlice(NextWakeTimes(DoorSession, fresh_reading));
}

}  // namespace kit
