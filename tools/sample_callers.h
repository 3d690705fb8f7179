// The callers the sample install roots share, and when their calls fall.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

struct SampleCaller {
  const char* handle;
  const char* real_name;  // UTF-8
  const char* location;   // UTF-8
  int node;
  int earlier_calls;  // calls before today's
  bool sysop = false;  // the board's own sysop, whom some BBSes leave off their record
};

// Fifteen of today's callers; the last of them is still online where a store
// can say so.
std::span<const SampleCaller> TodaysSampleCallers();
// Those of them a BBS that keeps no record of its sysop's calls has.
std::vector<SampleCaller> TodaysSampleCallersButTheSysop();
// Local midnight at the start of `now`'s day.
std::int64_t LocalMidnight(std::int64_t now);
// `count` log-on times between local midnight and `now`, oldest first.
std::vector<std::int64_t> TodaysTimes(std::int64_t now, std::size_t count);

}  // namespace tools
