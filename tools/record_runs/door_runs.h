// Whole door runs on the simulated platform, through app::Main.
#pragma once

#include "tools/record_runs/recording.h"

namespace record_runs {

// Every graphics mode, rate and page count; no probe answer, hostile records and
// names, carrier drops, time limits, missing, short and odd drop files; DOOR32.SYS
// sessions. Into places.out/door/<case>/.
void RecordDoorRuns(const Places& places);

}  // namespace record_runs
