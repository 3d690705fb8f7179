// Test support: BBS install roots in each store's own format, from one list of calls.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbs/hashids.h"
#include "bbs/local_time.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Values no list may show: each store below holds them beside the calls.
inline const std::vector<std::string>& PrivateValues() {
  // The writers below pick these by position: 0 as a password, 1 as a network address or note, 2
  // as a mail address, 3 as a phone number. A new value belongs at the end, or the others land in
  // the wrong fields.
  static const std::vector<std::string> kValues = {"hunter2-secret", "203.0.113.77", "ann@example.org",
                                                   "555-0199"};
  return kValues;
}

// One call as a BBS records it. Texts are CP437; a store in UTF-8 gets them converted.
struct FixtureCall {
  std::string name;
  // Identifies the user in WriteEnigma: calls with an equal handle share one user row.
  std::string handle;
  std::uint16_t node = 1;
  std::string location;
  std::string protocol;             // Synchronet's connection
  std::uint32_t rate = 0;           // RemoteAccess's
  bbs::LocalTime log_on;            // local
  std::optional<bbs::LocalTime> log_off;  // none: still online
  // Taken as given, not counted from the list, so a test must keep it in step with the calls it
  // passes.
  std::int32_t times = 1;           // count of calls, this one included
  bool hidden = false;              // RA's hidden bit, Synchronet's quiet mode
};

inline std::string Clock(const bbs::LocalTime& t) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

// CP437 0x80-0xFF in these fixtures: only 0x82 (é).
inline std::string Cp437ToUtf8(const std::string& text) {
  std::string utf8;
  // Both sides are char, so the comparison also holds where char is signed and 0x82 is negative.
  for (const char c : text) utf8 += c == '\x82' ? std::string("\xC3\xA9") : std::string(1, c);
  return utf8;
}

inline void Sql(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  // One string may hold several statements; they run in order and stop at the first that fails.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite's allocator, so it is copied before it is freed, and only then
    // thrown.
    const std::string what = message ? message : "sqlite error";
    sqlite3_free(message);
    throw std::runtime_error(what + " in " + sql);
  }
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A quote inside an SQL string is written twice: O'Neil becomes 'O''Neil'.
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// JSON string of CP437 bytes as Synchronet writes it: raw bytes, quotes and backslashes escaped.
inline std::string JsonBytes(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

// ctrl/main.ini, data/logon.jsonl (quiet callers left out, as the BBS does,
// and a half-written line at the end) and the log-on day's data/logs/MMDDYY.lol
// (quiet callers in it too).
inline void WriteSynchronet(const TempDir& dir, const std::string& root, const std::string& board,
                            const std::string& sysop, const std::vector<FixtureCall>& calls) {
  dir.Write(root + "/ctrl/main.ini", "; Synchronet main configuration\nname=" + board + "\noperator=" + sysop +
                                         "\npassword=" + PrivateValues()[0] + "\n\n[dir]\ndata=../data/\n");
  // Both logs are gathered in memory first, because TempDir::Write replaces a file: writing call
  // by call would leave only the last one. The map keeps one text per log-on day.
  std::string logons;
  std::map<std::string, std::string> log_offs;
  for (const FixtureCall& call : calls) {
    const std::int64_t time = bbs::FromLocal(call.log_on);
    char name[16];
    // A log-on on 3 July 2024 gives "070324.lol". The log-on day decides, so a call that runs past
    // midnight stays in the file of the day it began.
    std::snprintf(name, sizeof name, "%02d%02d%02d.lol", call.log_on.month, call.log_on.day, call.log_on.year % 100);
    if (call.log_off) {
      char line[128];
      // Handle and protocol are padded and also cut, so a long text cannot shift the columns after
      // it. The node is only padded: it must stay below 100 to keep them aligned.
      std::snprintf(line, sizeof line, "%-25.25s %-2u %-8.8s %s %s %3u %5u %5u %3u %3u %3u\r\n",
                    call.handle.c_str(), call.node, call.protocol.c_str(), Clock(call.log_on).c_str(),
                    Clock(*call.log_off).c_str(), 5u, 0u, 0u, 0u, 0u, 0u);
      log_offs[name] += line;
    }
    // Has to stay below the block above, which records quiet callers too.
    if (call.hidden) continue;
    // The private values sit in the same user object as the fields a list does show. The user
    // number is 7 for every caller, so it cannot tell them apart.
    logons += "{\"time\":" + std::to_string(time) + ",\"protocol\":" + JsonBytes(call.protocol) +
              ",\"user\":{\"number\":7,\"alias\":" + JsonBytes(call.handle) + ",\"name\":" + JsonBytes(call.name) +
              ",\"handle\":" + JsonBytes(call.handle) + ",\"note\":\"" + PrivateValues()[1] +
              "\",\"ip_address\":\"" + PrivateValues()[1] + "\",\"netmail\":\"" + PrivateValues()[2] +
              "\",\"phone\":\"" + PrivateValues()[3] + "\",\"location\":" + JsonBytes(call.location) +
              ",\"stats\":{\"total_logons\":" + std::to_string(call.times) +
              ",\"logons_today\":1}},\"node\":" + std::to_string(call.node) +
              ",\"total\":1000,\"terminal\":{\"desc\":\"ANSI\",\"cols\":80}}\n";
  }
  // Stops inside a string and without a newline, like a line caught while being written. It is
  // added even when there are no calls, with a default time, since back() on an empty vector is
  // undefined.
  logons += "{\"time\":" + std::to_string(bbs::FromLocal(calls.empty() ? bbs::LocalTime{} : calls.back().log_on)) +
            ",\"protocol\":\"Tel";
  dir.Write(root + "/data/logon.jsonl", logons);
  for (const auto& [name, text] : log_offs) dir.Write(root + "/data/logs/" + name, text);
}

// "YYYY-MM-DDTHH:mm:ss.SSS+hh:mm" in the local zone, as ENiGMA writes its timestamps.
inline std::string EnigmaTimestamp(const bbs::LocalTime& t) {
  const std::int64_t unix_seconds = bbs::FromLocal(t);
  const auto seconds = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  // Converted back only for the zone offset in force at that moment, which daylight saving can
  // change; the printed date and time come straight from `t`.
  localtime_r(&seconds, &parts);
  const long offset = parts.tm_gmtoff;
  char text[48];
  // The sign is printed apart, so hours and minutes use the absolute offset: -12600 seconds gives
  // '-', 12600 / 3600 = 3 and 12600 % 3600 / 60 = 30, thus "-03:30".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000%c%02ld:%02ld", t.year, t.month, t.day, t.hour,
                t.minute, t.second, offset < 0 ? '-' : '+', std::labs(offset) / 3600, std::labs(offset) % 3600 / 60);
  return text;
}

inline std::string EnigmaSessionId(std::uint16_t node, std::int64_t epoch_ms) {
  // The literal is split after \xBD because the "C" that follows is a hex digit and would be read
  // as part of the escape.
  static const bbs::Hashids hashids("ENiGMA\xBD" "ClientSession");
  // The order counts: node first, then the log-on time in milliseconds. Equal inputs give an equal
  // id, so a test can work out the id of a call.
  return hashids.Encode({node, static_cast<std::uint64_t>(epoch_ms)});
}

// package.json, config/config.hjson and db/ with ENiGMA's own table
// definitions; one user per call's handle, the sysop as user 1. Hidden calls
// are written too: ENiGMA keeps no such flag.
inline void WriteEnigma(const TempDir& dir, const std::string& root, const std::string& board,
                        const std::string& sysop, const std::vector<FixtureCall>& calls) {
  dir.Write(root + "/package.json", "{\n  \"name\": \"enigma-bbs\",\n  \"version\": \"0.2.0-beta\"\n}\n");
  // The board name stands unquoted, and such a Hjson string runs to the end of its line, so the
  // name must not hold a line break.
  dir.Write(root + "/config/config.hjson", "{\n  general: {\n    // the board\n    boardName: " + Cp437ToUtf8(board) +
                                               "\n    prettyBoardName: x\n  }\n}\n");
  // SQLite creates a missing database file but not its folder, so this comes before the first
  // open.
  std::filesystem::create_directories(dir.Path() / root / "db");
  sqlite3* users = nullptr;
  sqlite3_open((dir.Path() / root / "db/user.sqlite3").c_str(), &users);
  Sql(users,
      "CREATE TABLE IF NOT EXISTS user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
      "CREATE TABLE IF NOT EXISTS user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
      " prop_value VARCHAR, UNIQUE(user_id, prop_name), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);");
  // The sysop takes id 1 and the user name 'sysop'. Names are unique, so a call with exactly that
  // handle would make Sql throw.
  Sql(users, "INSERT INTO user (id, user_name) VALUES (1, 'sysop');"
             "INSERT INTO user_property VALUES (1, 'real_name', " + Quoted(Cp437ToUtf8(sysop)) + ");"
             "INSERT INTO user_property VALUES (1, 'pw_pbkdf2_dk', " + Quoted(PrivateValues()[0]) + ");");
  sqlite3* system = nullptr;
  sqlite3_open((dir.Path() / root / "db/system.sqlite3").c_str(), &system);
  // Switching to WAL does not work inside a transaction, so it is done before BEGIN. The unique
  // pair of timestamp and log_name means that no two calls may log on in the same second.
  Sql(system,
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS system_stat (stat_name VARCHAR PRIMARY KEY NOT NULL, stat_value VARCHAR NOT NULL);"
      "CREATE TABLE IF NOT EXISTS system_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
      " log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL, UNIQUE(timestamp, log_name));"
      "CREATE TABLE IF NOT EXISTS user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
      " user_id INTEGER NOT NULL, session_id VARCHAR NOT NULL, log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL,"
      " UNIQUE(timestamp, user_id, session_id, log_name));");
  // One transaction per database spares a separate commit for each insert.
  Sql(users, "BEGIN;");
  Sql(system, "BEGIN;");
  std::map<std::string, int> user_ids;
  std::map<int, std::int32_t> counts;
  for (const FixtureCall& call : calls) {
    // The size is read before the insertion, so the first handle gets 0 + 2 = 2 and the next new
    // one 3. For a known handle the computed number is discarded and `fresh` is false.
    auto [at, fresh] = user_ids.try_emplace(call.handle, static_cast<int>(user_ids.size()) + 2);
    const int id = at->second;
    // Name and location come from the first call with this handle; different ones in later calls
    // are ignored.
    if (fresh) {
      Sql(users, "INSERT INTO user (id, user_name) VALUES (" + std::to_string(id) + ", " +
                     Quoted(Cp437ToUtf8(call.handle)) + ");"
                     "INSERT INTO user_property VALUES (" + std::to_string(id) + ", 'real_name', " +
                     Quoted(Cp437ToUtf8(call.name)) + ");"
                     "INSERT INTO user_property VALUES (" + std::to_string(id) + ", 'location', " +
                     Quoted(Cp437ToUtf8(call.location)) + ");"
                     "INSERT INTO user_property VALUES (" + std::to_string(id) + ", 'email_address', " +
                     Quoted(PrivateValues()[2]) + ");");
    }
    // A later call overwrites an earlier one, so with times 4 and then 5 the user ends up with 5.
    counts[id] = call.times;
    // The 123 ms keep the session's start from being a whole second, while the stored timestamps
    // end in .000. Code that compares the two must reduce the milliseconds to seconds first.
    const std::int64_t epoch_ms = bbs::FromLocal(call.log_on) * 1000 + 123;
    const std::string session = EnigmaSessionId(call.node, epoch_ms);
    Sql(system, "INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES (" +
                    Quoted(EnigmaTimestamp(call.log_on)) + ", 'user_login_history', " +
                    Quoted("{\"userId\":" + std::to_string(id) + ",\"sessionId\":\"" + session + "\"}") + ");");
    Sql(system, "INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value) VALUES (" +
                    Quoted(EnigmaTimestamp(call.log_on)) + ", " + std::to_string(id) + ", " + Quoted(session) +
                    ", 'login', " + Quoted(PrivateValues()[1]) + ");");
    // The row carries the session id made from the log-on time, which ties it to its login. A
    // caller still online gets no such row.
    if (call.log_off) {
      Sql(system, "INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value) VALUES (" +
                      Quoted(EnigmaTimestamp(*call.log_off)) + ", " + std::to_string(id) + ", " + Quoted(session) +
                      ", 'logoff', '35');");
    }
  }
  // Written after the loop because a property may exist only once per user, and only now is the
  // last count known. The sysop's own row gets none.
  for (const auto& [id, count] : counts) {
    Sql(users, "INSERT INTO user_property VALUES (" + std::to_string(id) + ", 'login_count', '" +
                   std::to_string(count) + "');");
  }
  // Closing a connection with its transaction still open would roll all the inserts back.
  Sql(users, "COMMIT;");
  Sql(system, "COMMIT;");
  sqlite3_close(users);
  sqlite3_close(system);
}

}  // namespace testing_support
