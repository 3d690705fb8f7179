// Talisman BBS: talisman.ini's names, data/call_log.sqlite3's calls and
// data/users.sqlite3's real names and places.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/call.h"
#include "bbs/store.h"

struct sqlite3;

namespace bbs {

// Talisman waits as long for its own databases.
inline constexpr int kTalismanBusyMilliseconds = 5000;

struct TalismanNames {
  Text BoardName = "Talisman";  // Talisman's own defaults for missing keys
  Text SysopName = "Sysop";
};

// [main] "system name" and "sysop name" (keys and section in any case); none
// when the text has no [main] "system name".
std::optional<TalismanNames> ParseTalismanIni(std::string_view text);

struct TalismanRead {
  std::vector<Call> calls;
  std::string error;  // SQLite's message when the calls could not be read
};

// The calls of `now`'s local day from an open call_log database, in log-on
// order, with the real name and place from an open users database (null:
// none known). Times called counts that user's rows up to each call; a call
// whose log-off is 0 is still going on. Every statement is fixed text with
// bound values.
TalismanRead ReadTalismanCalls(sqlite3* call_log, sqlite3* users, std::int64_t now);

bool LooksLikeTalisman(const std::string& root);
std::unique_ptr<Store> OpenTalismanStore(const StoreContext& context);

}  // namespace bbs
