// The application's globals: alias switch, start directory, open files, list position.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/ra_records.h"
#include "platform/files.h"

namespace app {

// The application's few globals. Like DoorSession, a value-initialised AppState
// is the state at process start; tests assign a fresh one before each run.
struct AppState {
  bool UseAlias = false;
  // The whole host directory, however long, so the change back cannot fail on a cut name.
  std::string StartDirectory;
  ConfigRecord Config;
  std::unique_ptr<platform::RecordFile> LastCalls;  // LASTCALL.BBS, open for the list
  std::unique_ptr<platform::TextFile> SystemLog;    // open from the start lines to the end lines
  std::uint16_t RecordIndex = 0;   // next record of LASTCALL.BBS to read, from 0
  std::uint16_t CallerNumber = 0;  // number of the next row shown, from 1
  std::uint16_t ListRow = 0;       // screen row of the next row, 7 at the top of a page
  // While a MORE cycle runs: the monotonic moment (ms) its waits so far end at,
  // counted from the cycle's start; none outside a cycle.
  std::optional<std::int64_t> MoreCycleDue;
};

inline AppState State;

}  // namespace app
