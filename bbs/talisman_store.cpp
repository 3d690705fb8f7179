// Talisman's INI file and its two SQLite databases, opened read-only.
#include "bbs/talisman_store.h"

#include <sqlite3.h>
#include <strings.h>

#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include <ini.h>

#include "bbs/listed_store.h"
#include "bbs/local_time.h"
#include "bbs/read_only_database.h"
#include "bbs/settled_file.h"
#include "bbs/text.h"

namespace bbs {

namespace {

namespace fs = std::filesystem;

// Joined to the root exactly as written, so on a host with case-sensitive names these files are
// found only in this spelling.
constexpr std::string_view kIniName = "talisman.ini";
constexpr std::string_view kCallLogName = "data/call_log.sqlite3";
constexpr std::string_view kUsersName = "data/users.sqlite3";
constexpr std::size_t kIniLimit = 1 << 20;
// No name or place is near this; a longer value is a damaged or hostile file.
constexpr int kValueLimit = 64 << 10;

// Times called is each user's running count over all their rows, taken only
// for the users who called today.
constexpr const char* kTodaysCalls =
    "SELECT id, username, node, timeon, timeoff, times FROM ("
    " SELECT id, username, node, timeon, timeoff,"
    "  COUNT(*) OVER (PARTITION BY username ORDER BY id ROWS UNBOUNDED PRECEDING) AS times"
    " FROM calllog"
    " WHERE username IN (SELECT username FROM calllog WHERE timeon >= ?1 AND timeon < ?2))"
    " WHERE timeon >= ?1 AND timeon < ?2 ORDER BY timeon, id";
// The inner SELECT yields NULL for a username not in users, and uid = NULL matches no row, so an
// unknown caller simply has no details.
constexpr const char* kUserDetails =
    "SELECT attrib, value FROM details"
    " WHERE uid = (SELECT id FROM users WHERE username = ?1) AND attrib IN ('fullname', 'location')";

// Closing a null handle does nothing, so a database that was not opened needs no special case.
// sqlite3_close refuses while a statement is still unfinalized, so each Statement must end before
// its Database does.
struct Database {
  sqlite3* handle = nullptr;
  ~Database() { sqlite3_close(handle); }
};

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

// sqlite3_column_text comes before sqlite3_column_bytes, so that the length is that of the UTF-8
// form. A NULL column gives an empty view. The view points into SQLite's memory and dies with the
// next step or the finalize, so callers copy what they keep.
std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// Returns the error text; the caller takes an empty one as success.
std::string OpenReadOnly(const fs::path& path, Database& database) {
  return OpenReadOnlyDatabase(path, kTalismanBusyMilliseconds, kValueLimit, &database.handle);
}

struct Details {
  std::string name;
  std::string location;
};

// Both fields stay empty when there is no users database or the query cannot be prepared: a call
// is listed without these details rather than lost.
Details UserDetails(sqlite3* users, std::string_view username) {
  Details details;
  if (users == nullptr) return details;
  Statement statement;
  if (sqlite3_prepare_v2(users, kUserDetails, -1, &statement.handle, nullptr) != SQLITE_OK) return details;
  // The length is passed because a string_view need not end in NUL; SQLITE_TRANSIENT makes SQLite
  // take its own copy.
  sqlite3_bind_text(statement.handle, 1, username.data(), static_cast<int>(username.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(statement.handle) == SQLITE_ROW) {
    const std::string_view attrib = ColumnText(statement.handle, 0);
    if (attrib == "fullname") details.name = ColumnText(statement.handle, 1);
    if (attrib == "location") details.location = ColumnText(statement.handle, 1);
  }
  return details;
}

// BoardName starts out with a default, so its text cannot show whether the key was there; the flag
// does.
struct IniNames {
  TalismanNames names;
  bool has_system_name = false;
};

// Called by inih for each name and value. It returns 1 even for keys it ignores, since inih counts
// 0 as an error on that line. A key given again replaces the earlier value.
int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto& found = *static_cast<IniNames*>(user);
  if (strcasecmp(section, "main") != 0) return 1;
  if (strcasecmp(name, "system name") == 0) {
    found.names.BoardName = Utf8ToCp437(value);
    found.has_system_name = true;
  } else if (strcasecmp(name, "sysop name") == 0) {
    found.names.SysopName = Utf8ToCp437(value);
  }
  return 1;
}

}  // namespace

std::optional<TalismanNames> ParseTalismanIni(std::string_view text) {
  IniNames found;
  // inih needs a NUL-terminated string, which a view does not promise. The text is cut at its
  // first NUL; without one, find gives npos and all of it is copied.
  const std::string terminated(text.substr(0, text.find('\0')));
  // A line inih cannot take is reported but the rest is still read.
  ini_parse_string(terminated.c_str(), OnIniValue, &found);
  if (!found.has_system_name) return std::nullopt;
  return found.names;
}

TalismanRead ReadTalismanCalls(sqlite3* call_log, sqlite3* users, std::int64_t now) {
  TalismanRead read;
  Statement statement;
  if (sqlite3_prepare_v2(call_log, kTodaysCalls, -1, &statement.handle, nullptr) != SQLITE_OK) {
    read.error = sqlite3_errmsg(call_log);
    return read;
  }
  // The day is half-open: a call at `start` counts, one at `end` belongs to the next day. Each
  // bound is used twice in the query but bound once, being a numbered parameter.
  const auto [start, end] = LocalDayBounds(now);
  sqlite3_bind_int64(statement.handle, 1, start);
  sqlite3_bind_int64(statement.handle, 2, end);
  // Keeps each user's details, empty ones too, so someone who calls five times today costs one
  // lookup in the users database.
  std::map<std::string, Details, std::less<>> details;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement.handle)) == SQLITE_ROW) {
    const std::int64_t time_on = sqlite3_column_int64(statement.handle, 3);
    if (!SameLocalDay(time_on, now)) continue;
    const std::string username(ColumnText(statement.handle, 1));
    auto known = details.find(username);
    if (known == details.end()) known = details.emplace(username, UserDetails(users, username)).first;
    Call call;
    call.Handle = Utf8ToCp437(username);
    // Without a real name the handle stands in, so Handle must be set first.
    call.Name = known->second.name.empty() ? Text(call.Handle) : Utf8ToCp437(known->second.name);
    call.Location = Utf8ToCp437(known->second.location);
    const std::int64_t node = sqlite3_column_int64(statement.handle, 2);
    // A node outside 0 to 65535 leaves Node unset instead of being cut to 16 bits, where 65537
    // would show as 1.
    if (node >= 0 && node <= std::numeric_limits<std::uint16_t>::max()) call.Node = static_cast<std::uint16_t>(node);
    call.LogOn = ClockText(ToLocal(time_on));
    // A NULL timeoff also reads as 0, so that call counts as online too.
    const std::int64_t time_off = sqlite3_column_int64(statement.handle, 4);
    if (time_off == 0) {
      call.Online = true;
    } else {
      call.LogOff = ClockText(ToLocal(time_off));
    }
    const std::int64_t times = sqlite3_column_int64(statement.handle, 5);
    // Clamped before narrowing: 3000000000 becomes 2147483647, not a negative count.
    call.Times = static_cast<std::int32_t>(std::min<std::int64_t>(times, std::numeric_limits<std::int32_t>::max()));
    call.FirstCall = times == 1;  // every call is kept, so the first row is the first call
    read.calls.push_back(std::move(call));
  }
  // The loop also ends on an error. The rows read so far are then dropped, so a caller gets either
  // the full day or an error with no calls.
  if (step != SQLITE_DONE) {
    read.error = sqlite3_errmsg(call_log);
    read.calls.clear();
  }
  return read;
}

// The error_code overload keeps a missing or inaccessible path from throwing. The users database
// is not required here, as calls can be listed without it.
bool LooksLikeTalisman(const std::string& root) {
  const fs::path base(root);
  std::error_code error;
  if (!fs::is_regular_file(base / kCallLogName, error)) return false;
  const SettledFile ini = ReadSettledFile(base / kIniName, kIniLimit);
  return ini.outcome == SettledFile::Outcome::Read && ParseTalismanIni(ini.bytes).has_value();
}

std::unique_ptr<Store> OpenTalismanStore(const StoreContext& context) {
  const fs::path root(context.root);
  // Holds the first problem only: later ones are tested with !note, yet reading goes on after
  // each. An INI file that was read but has no system name leaves the default names and no note.
  std::optional<std::string> note;
  TalismanNames names;
  const fs::path ini_path = root / kIniName;
  const SettledFile ini = ReadSettledFile(ini_path, kIniLimit);
  if (ini.outcome != SettledFile::Outcome::Read) {
    note = UnreadableNote("Talisman", ini_path, ini);
  } else if (const auto parsed = ParseTalismanIni(ini.bytes)) {
    names = *parsed;
  }

  std::vector<Call> calls;
  const fs::path call_log_path = root / kCallLogName;
  const fs::path users_path = root / kUsersName;
  Database call_log;
  Database users;
  std::string error = OpenReadOnly(call_log_path, call_log);
  if (!error.empty()) {
    if (!note) note = "Talisman: cannot read " + call_log_path.string() + ": " + error;
  } else {
    const std::string users_error = OpenReadOnly(users_path, users);
    if (!users_error.empty() && !note) note = "Talisman: cannot read " + users_path.string() + ": " + users_error;
    // If the users database failed to open, null is passed whatever its handle holds, and callers
    // appear under their handles.
    TalismanRead read = ReadTalismanCalls(call_log.handle, users_error.empty() ? users.handle : nullptr, context.now);
    if (!read.error.empty() && !note) note = "Talisman: cannot read " + call_log_path.string() + ": " + read.error;
    calls = std::move(read.calls);
  }
  if (note && context.note) context.note(*note);
  return std::make_unique<ListedStore>(names.BoardName, names.SysopName, std::move(calls));
}

}  // namespace bbs
