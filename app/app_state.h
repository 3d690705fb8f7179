// The application's globals: options, start directory, the store and log, list position.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <optional>

#include "bbs/list_choices.h"
#include "bbs/store.h"
#include "platform/files.h"

namespace app {

// The application's few globals. Like DoorSession, a value-initialised AppState
// is the state at process start; tests assign a fresh one before each run.
struct AppState {
  bool UseAlias = false;
  std::optional<std::string> BbsKind;  // --bbs: the kind of BBS, by name; none: by its files
  std::optional<std::string> LogPath;  // --log: the system log for any kind
  bbs::ListChoices ListChoices;        // --hide-sysop, --hide, --collapse, --max
  // The whole host directory, however long, so the change back cannot fail on a cut name.
  std::string StartDirectory;
  std::unique_ptr<bbs::Store> Store;               // the BBS's calls, open for the list
  std::unique_ptr<platform::TextFile> SystemLog;  // open from the start lines to the end lines; none: no log
  std::uint16_t CallerNumber = 0;  // number of the next row shown, from 1
  std::uint16_t ListRow = 0;       // screen row of the next row, 7 at the top of a page
  // While a MORE cycle runs: the monotonic moment (ms) its waits so far end at,
  // counted from the cycle's start; none outside a cycle.
  std::optional<std::int64_t> MoreCycleDue;
};

inline AppState State;

}  // namespace app
