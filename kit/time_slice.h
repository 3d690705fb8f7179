// The time-slice release a waiting door makes between its polls.
#pragma once

#include "platform/clock.h"

namespace kit {

// Gives the rest of the time slice to the multitasker found at start-up; on the
// host it also sleeps until input may be waiting or a short tick has passed.
void ReleaseTimeSlice();
// The same, telling the platform when the door next has work without input, so
// that the host may sleep until then instead of the tick.
void ReleaseTimeSlice(const platform::WakeTimes& wake);

}  // namespace kit
