// The kit's calls on the simulated platform, in every graphics mode.
#pragma once

#include "tools/record_runs/recording.h"

namespace record_runs {

// Colours, clearing and the cursor, the interpreters fed random text, display
// files, keys and time-outs, status rows, in each mode (and the mode values 3
// and 5) at rate 0 and 2400; the drop file read and applied; the ANSI check's
// upgrade. Into places.out/kit/<case>/, with the DoorError values and the
// calls' results as the log.
void RecordKitRuns(const Places& places);

}  // namespace record_runs
