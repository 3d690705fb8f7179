// The wake-up schedule: when the session watch next acts without input, and what a
// waiting pass tells the platform, so that an idle door sleeps until then.
#pragma once

#include "kit/door_session.h"
#include "platform/clock.h"

namespace kit {

// The wake times of a waiting pass of `session`, as monotonic milliseconds of the
// session clock's base: clocks_change at once when `fresh_reading` (this pass's reading
// is not shown yet), else at the next second while time counts, never without a status
// row; door_acts at the next idle or time-left warning or limit, at once when one is
// due in this pass, never when none will come (no limit, time not counting).
platform::WakeTimes NextWakeTimes(const DoorSessionRecord& session, bool fresh_reading);

// Gives up the rest of the time slice after a pass that found no input: a WaitKey wait
// tells the platform its wake times; a single poll, or a session clock not yet read,
// takes the plain tick.
void ReleaseWhileWaiting(bool fresh_reading);

}  // namespace kit
