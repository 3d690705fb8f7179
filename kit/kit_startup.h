// Kit start-up and the time-slice release.
#pragma once

#include "platform/clock.h"

namespace kit {

// Fills DoorSession with its defaults, probes the environment, picks the status
// colours by video mode and installs the default hooks. Runs once, at start-up.
void KitStartup();

// Gives the rest of the time slice to the multitasker found at start-up; on the
// host it also sleeps until input may be waiting or a short tick has passed.
void ReleaseTimeSlice();
// The same, telling the platform when the door next has work without input, so
// that the host may sleep until then instead of the tick.
void ReleaseTimeSlice(const platform::WakeTimes& wake);

}  // namespace kit
