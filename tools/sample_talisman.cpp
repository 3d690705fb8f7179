// The Talisman sample: talisman.ini and the two databases, with every call
// of today and a long history behind the counts.
#include "tools/sample_talisman.h"

#include <sqlite3.h>

#include "tools/sample_callers.h"
#include "tools/store_records.h"

namespace tools {

void WriteTalismanSample(const std::filesystem::path& root, std::int64_t now) {
  WriteBytes(root / "talisman.ini", TalismanIni("Talisman Sample BBS", "Halvard Berg"));
  std::filesystem::create_directories(root / "temp" / "1");
  sqlite3* users = CreateTalismanUsers(root / "data" / "users.sqlite3");
  sqlite3* call_log = CreateTalismanCallLog(root / "data" / "call_log.sqlite3");
  Exec(users, "BEGIN");
  Exec(call_log, "BEGIN");
  const auto callers = TodaysSampleCallers();
  const std::int64_t midnight = LocalMidnight(now);
  for (const SampleCaller& caller : callers) {
    AddTalismanUser(users, caller.handle, caller.real_name, caller.location,
                    std::string(caller.handle) + "@example.net");
    // Earlier calls, one a day back from yesterday, oldest first.
    for (int back = caller.earlier_calls; back >= 1; --back) {
      const std::int64_t on = midnight - back * 86400 + 20 * 3600;
      AddTalismanCall(call_log, caller.handle, caller.node, on, on + 1500);
    }
  }
  const auto times = TodaysTimes(now, callers.size());
  for (std::size_t i = 0; i < callers.size(); ++i) {
    const bool last = i + 1 == callers.size();
    AddTalismanCall(call_log, callers[i].handle, callers[i].node, times[i], last ? 0 : times[i] + 300);
  }
  Exec(users, "COMMIT");
  Exec(call_log, "COMMIT");
  sqlite3_close(users);
  sqlite3_close(call_log);
}

}  // namespace tools
