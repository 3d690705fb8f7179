// The ENiGMA½ sample: its two databases with ENiGMA's own tables.
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>

#include "bbs/hashids.h"
#include "platform/cp437.h"
#include "tools/sample_calls.h"

namespace sample {

namespace {

// Builds an ENiGMA½ install root: the configuration and drop file first, then two SQLite databases
// filled from one pass over the calls. Each visible call adds a log-on event and, if it has ended,
// a log-off event under the same session id; an account is made the first time a handle appears.
// Log-on counts are gathered during the pass and written after it. A Database object starts from a
// new file, runs SQL text and closes its connection when destroyed, and a failure in it throws.
class Database {
 public:
  explicit Database(const std::filesystem::path& path) {
    // SQLite would open an existing file as it is, and the CREATE TABLE statements would then
    // fail.
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot create " + path.string());
  }
  // A copy would close the same connection a second time.
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { sqlite3_close(db_); }
  void Run(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // Copied before the free, because SQLite owns the memory the message lies in.
      const std::string what = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("SQLite: " + what);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// CP437 to UTF-8, as ENiGMA keeps its texts.
std::string Utf8(const std::string& cp437) {
  std::string utf8;
  for (const char c : cp437) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
    // ASCII.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      platform::AppendUtf8(utf8, platform::Cp437ToUnicode(byte));
    }
  }
  return utf8;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Doubles each single quote, as SQL text requires: O'Brien becomes 'O''Brien'.
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::string Timestamp(std::int64_t unix_seconds) {
  const auto seconds = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Seconds east of UTC. The sign is printed separately so that both divisions work on a positive
  // number: -12600 gives -03:30.
  const long offset = local.tm_gmtoff;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000%c%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                (offset < 0 ? -offset : offset) / 3600, (offset < 0 ? -offset : offset) % 3600 / 60);
  return text;
}

}  // namespace

void WriteEnigmaSample(const Bbs& bbs, const std::filesystem::path& root) {
  WriteFile(root / "package.json", "{\n  \"name\": \"enigma-bbs\",\n  \"version\": \"0.2.0-beta\"\n}\n");
  // The board name stands without quotes; in Hjson such a string runs to the end of its line.
  WriteFile(root / "config/config.hjson",
            "{\n  general: {\n    boardName: " + Utf8(bbs.board) + "\n  }\n}\n");
  std::string drop_file;
  for (const std::string& line : bbs.drop_file_lines) drop_file += line + "\r\n";
  WriteFile(root / "DORINFO1.DEF", drop_file);
  // SQLite creates a missing database file but not its directory.
  std::filesystem::create_directories(root / "db");

  Database users(root / "db/user.sqlite3");
  users.Run(
      "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
      "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR,"
      " UNIQUE(user_id, prop_name), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
      "INSERT INTO user VALUES (1, 'sysop');"
      "INSERT INTO user_property VALUES (1, 'real_name', " + Quoted(Utf8(bbs.sysop)) + ");");
  Database system(root / "db/system.sqlite3");
  system.Run(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE system_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
      " log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL, UNIQUE(timestamp, log_name));"
      "CREATE TABLE user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL, user_id INTEGER NOT NULL,"
      " session_id VARCHAR NOT NULL, log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL,"
      " UNIQUE(timestamp, user_id, session_id, log_name));");

  // The literal is split because C is a hex digit and would otherwise be read as part of \xBD.
  const bbs::Hashids session_ids("ENiGMA\xBD" "ClientSession");
  std::map<std::string, int> ids;
  std::map<int, std::int32_t> counts;
  for (const Call& call : bbs.calls) {
    // ENiGMA keeps no hidden flag: a caller who asked to stay off the lists has no account in this sample.
    if (call.hidden) continue;
    // Id 1 is the sysop's, so the first handle gets 0 + 2 = 2 and the next 3. A known handle keeps
    // its id, and fresh is then false.
    auto [at, fresh] = ids.try_emplace(call.handle, static_cast<int>(ids.size()) + 2);
    const std::string id = std::to_string(at->second);
    if (fresh) {
      users.Run("INSERT INTO user VALUES (" + id + ", " + Quoted(Utf8(call.handle)) + ");"
                "INSERT INTO user_property VALUES (" + id + ", 'real_name', " + Quoted(Utf8(call.name)) + ");"
                "INSERT INTO user_property VALUES (" + id + ", 'location', " + Quoted(Utf8(call.location)) + ");");
    }
    // A later call with the same handle overwrites this, so the last one's number counts.
    counts[at->second] = call.times;
    const std::int64_t log_on = bbs.midnight + call.log_on_minute * 60;
    const std::string session =
        session_ids.Encode({call.node, static_cast<std::uint64_t>(log_on) * 1000 + 250});
    // The table allows one row for a timestamp and log name, so two visible calls must not log on
    // in the same minute.
    system.Run("INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES (" + Quoted(Timestamp(log_on)) +
               ", 'user_login_history', " + Quoted("{\"userId\":" + id + ",\"sessionId\":\"" + session + "\"}") +
               ");");
    if (call.log_off_minute >= 0) {
      const std::int64_t log_off = bbs.midnight + call.log_off_minute * 60;
      // The value is the call's length in minutes: on at 600 and off at 625 gives '25'.
      system.Run("INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value) VALUES (" +
                 Quoted(Timestamp(log_off)) + ", " + id + ", " + Quoted(session) + ", 'logoff', '" +
                 std::to_string(call.log_off_minute - call.log_on_minute) + "');");
    }
  }
  // Done after the loop because a user may have only one login_count row.
  for (const auto& [id, count] : counts) {
    users.Run("INSERT INTO user_property VALUES (" + std::to_string(id) + ", 'login_count', '" +
              std::to_string(count) + "');");
  }
}

}  // namespace sample
