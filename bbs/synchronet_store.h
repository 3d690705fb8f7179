// Synchronet's store: ctrl/main.ini's names, data/logon.jsonl and the day's log-off file.
#pragma once

#include <memory>
#include <string>

#include "bbs/store.h"

namespace bbs {

// ctrl/main.ini below the host directory `root` (or above it, for a node
// directory node<N>/ or its temp/), in any case.
bool LooksLikeSynchronet(const std::string& root);

// The board and sysop from ctrl/main.ini; today's log-ons from logon.jsonl in
// the data directory (found by binary search in a file that keeps growing, then
// read a line at a time), each given its log-off time from logs/MMDDYY.lol when
// that holds the same alias, node and log-on minute. A call without one is
// still online. Quiet callers are in the log-off file only, and never listed.
std::unique_ptr<Store> OpenSynchronetStore(const StoreContext& context);

}  // namespace bbs
