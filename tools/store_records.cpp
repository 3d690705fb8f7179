// The four BBSes' records, encoded field by field.
#include "tools/store_records.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bbs/local_time.h"

namespace tools {

namespace {

// Encodes fixed-size binary records, text files and SQLite databases for sample BBS installs. A
// binary record starts as a zero-filled string of its final size, and the Put helpers overwrite
// bytes at fixed offsets, so whatever they skip stays zero. PutPascal writes a length byte and
// then at most capacity bytes, which makes a field capacity + 1 bytes wide. The databases are made
// by CreateDatabase, which runs the schema through Exec, and the Add functions then insert through
// the open handle. SQL failures surface as std::runtime_error.
void PutPascal(std::string& record, std::size_t offset, std::size_t capacity, std::string_view text) {
  const std::size_t length = std::min(capacity, text.size());
  record[offset] = static_cast<char>(length);
  record.replace(offset + 1, length, text.substr(0, length));
}

// Relies on the record being zero-filled for the terminator: a 17-byte field takes 16 bytes of
// text and leaves the last one 0. Replacing a run with one of equal length keeps the later offsets
// in place.
void PutC(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
  const std::size_t length = std::min(width - 1, text.size());  // strlcpy keeps the NUL
  record.replace(offset, length, text.substr(0, length));
}

// Lowest byte first: 0x1234 with width 4 becomes 34 12 00 00. Bytes of the value beyond the width
// are dropped, and the width may be at most 8.
void PutLittleEndian(std::string& record, std::size_t offset, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) record[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The values go straight to snprintf, so strings must be passed as c_str() and each type must
// match its format. Text beyond 511 bytes is cut.
std::string Formatted(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, not SQLITE_OK, so all three pass. The
// message comes from the connection and describes its latest failed call, so check before making
// another.
void Check(sqlite3* database, int code, const char* what) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(database));
  }
}

sqlite3* CreateDatabase(const std::filesystem::path& file, const char* schema) {
  std::filesystem::create_directories(file.parent_path());
  // An old file would still have its tables, and CREATE TABLE would then fail.
  std::filesystem::remove(file);
  sqlite3* database = nullptr;
  if (sqlite3_open(file.c_str(), &database) != SQLITE_OK) {
    // sqlite3_open usually hands back a handle even when it fails, and that handle has to be
    // closed too.
    sqlite3_close(database);
    throw std::runtime_error("cannot create " + file.string());
  }
  Exec(database, schema);
  return database;
}

}  // namespace

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  // A bare file name has an empty parent path, for which there is no directory to make.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream buffers, so a full disk may show only at the flush. A failed open leaves the stream
  // in error as well and is caught here.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// The date fills the high 16 bits (years since 1980, month, day) and the time the low 16 (hour,
// minute, seconds halved). 2024-03-05 14:30:20 gives 44 << 9 | 3 << 5 | 5 = 22629 and 14 << 11 |
// 30 << 5 | 10 = 29642. Second 21 also stores 10, and years must lie in 1980 to 2107.
std::uint32_t DosPackedLocal(std::int64_t unix_seconds) {
  const bbs::LocalTime local = bbs::ToLocal(unix_seconds);
  const auto date = static_cast<std::uint32_t>((local.year - 1980) << 9 | local.month << 5 | local.day);
  const auto time = static_cast<std::uint32_t>(local.hour << 11 | local.minute << 5 | local.second / 2);
  return date << 16 | time;
}

std::string EncodeMysticCaller(const MysticCaller& caller) {
  std::string record(896, '\0');
  // Zero is kept apart because 1970 lies before the packed format's first year.
  PutLittleEndian(record, 0, caller.when == 0 ? 0 : DosPackedLocal(caller.when), 4);
  record[4] = caller.new_user ? 1 : 0;
  PutPascal(record, 5, 20, caller.ip_address);
  PutPascal(record, 26, 45, caller.host_name);
  record[72] = static_cast<char>(caller.node);
  PutLittleEndian(record, 73, static_cast<std::uint32_t>(caller.call_number), 4);
  // Capacity 30 plus the length byte fills 77 to 107, so the city starts at 108. A changed
  // capacity would shift this chain of offsets.
  PutPascal(record, 77, 30, caller.handle);
  PutPascal(record, 108, 25, caller.city);
  PutPascal(record, 134, 60, caller.email);
  return record;
}

std::string EncodeMysticConfig(std::string_view version, std::string_view board, std::string_view sysop,
                               std::string_view system_password) {
  std::string record(4096, '\0');
  PutPascal(record, 0, 8, version);
  // The three fields adjoin without overlapping, so their order here is free: board 989 to 1019,
  // sysop 1020 to 1050, password 1051 to 1066.
  PutPascal(record, 1051, 15, system_password);
  PutPascal(record, 989, 30, board);
  PutPascal(record, 1020, 30, sysop);
  return record;
}

std::string WwivLastOnLine(const WwivLogOn& log_on) {
  const bbs::LocalTime local = bbs::ToLocal(log_on.when);
  const std::string clock = Formatted("%02d:%02d:%02d", local.hour, local.minute, local.second);
  const std::string date = Formatted("%02d/%02d/%02d", local.month, local.day, local.year % 100);
  // Widths pad and precisions cut, which keeps the columns aligned for any text length. The .5
  // precision also trims the seconds and the year: 14:30:20 becomes 14:30 and 03/05/24 becomes
  // 03/05.
  return Formatted("|#1%-6ld %-25.25s %-5.5s %-5.5s %-15.15s %-2.2s %-3.3s %-8.8s %2d\r\n", log_on.caller_number,
                   log_on.name_and_number.c_str(), clock.c_str(), date.c_str(), log_on.city.c_str(),
                   log_on.state.c_str(), log_on.country.c_str(), log_on.speed.c_str(), log_on.calls_today);
}

std::string WwivLastOnLanguageLine(const WwivLogOn& log_on, std::string_view language) {
  const bbs::LocalTime local = bbs::ToLocal(log_on.when);
  const std::string clock = Formatted("%02d:%02d:%02d", local.hour, local.minute, local.second);
  const std::string date = Formatted("%02d/%02d/%02d", local.month, local.day, local.year % 100);
  // A string_view need not end in NUL, which %s requires, hence the copy.
  const std::string language_text(language);
  return Formatted("|#1%-6ld %-25.25s %-10.10s %-5.5s %-5.5s %-20.20s %2d\r\n", log_on.caller_number,
                   log_on.name_and_number.c_str(), language_text.c_str(), clock.c_str(), date.c_str(),
                   log_on.speed.c_str(), log_on.calls_today);
}

// The names are inserted as they stand, so pass text that needs no JSON escaping, without quotes
// or backslashes.
std::string WwivConfigJson(std::string_view board, std::string_view sysop, std::string_view system_password) {
  std::string json = "{\n  \"config_version\": 3,\n  \"config\": {\n";
  json += "    \"header\": {\"written_by_wwiv_num_version\": 5800},\n";
  json += "    \"systemname\": \"" + std::string(board) + "\",\n";
  json += "    \"systemphone\": \"555-0100\",\n";
  json += "    \"sysopname\": \"" + std::string(sysop) + "\",\n";
  json += "    \"systempw\": \"" + std::string(system_password) + "\",\n";
  json += "    \"datadir\": \"data/\",\n    \"gfilesdir\": \"gfiles/\",\n    \"maxusers\": 500\n  }\n}\n";
  return json;
}

std::string EncodeMagickaCaller(const MagickaCaller& caller, bool v2, int time_width) {
  // Name and location take 50 bytes and no padding follows. With an 8-byte time the record is 62
  // bytes with calls and 58 without; with a 4-byte time, 58 and 54.
  const std::size_t size = 17 + 33 + static_cast<std::size_t>(time_width) + (v2 ? 4 : 0);
  std::string record(size, '\0');
  PutC(record, 0, 17, caller.name);
  PutC(record, 17, 33, caller.location);
  PutLittleEndian(record, 50, static_cast<std::uint64_t>(caller.when), time_width);
  if (v2) PutLittleEndian(record, 50 + static_cast<std::size_t>(time_width), static_cast<std::uint32_t>(caller.calls), 4);
  return record;
}

void WriteMagickaUsers(const std::filesystem::path& file) {
  // sqlite3_exec runs the statements in turn, so the table and its single row go in together.
  // Columns the INSERT does not name stay NULL, except Id, which SQLite assigns.
  sqlite3* users = CreateDatabase(
      file,
      "CREATE TABLE users (Id INTEGER PRIMARY KEY, loginname TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT, "
      "firstname TEXT, lastname TEXT, email TEXT, location TEXT, sec_level INTEGER, last_on INTEGER, "
      "time_left INTEGER, cur_mail_conf INTEGER, cur_mail_area INTEGER, cur_file_dir INTEGER, "
      "cur_file_sub INTEGER, times_on INTEGER, bwavepktno INTEGER, archiver INTEGER, protocol INTEGER, "
      "nodemsgs INTEGER, codepage INTEGER, exteditor INTEGER, bwavestyle INTEGER, signature TEXT, "
      "autosig INTEGER, dopipe INTEGER, qwke INTEGER);"
      "INSERT INTO users (loginname, password, salt, firstname, lastname, email, location, times_on) "
      "VALUES ('Halvard', '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08', 's4lt-0f-th3-us3r', "
      "'Halvard', 'Berg', 'halvard@example.net', 'Bergen', 1290);");
  sqlite3_close(users);
}

std::string MagickaDorInfo(std::string_view board, std::string_view sysop_first, std::string_view sysop_last,
                           std::string_view caller_first, std::string_view caller_last, std::string_view location) {
  std::string text;
  for (std::string_view line : {board, sysop_first, sysop_last, std::string_view("COM1"), std::string_view("38400 BAUD,N,8,1"),
                                std::string_view("0"), caller_first, caller_last, location, std::string_view("1"),
                                std::string_view("10"), std::string_view("60"), std::string_view("-1")}) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string TalismanIni(std::string_view board, std::string_view sysop) {
  std::string ini = "[Main]\n";
  ini += "System Name = " + std::string(board) + "\n";
  ini += "Sysop Name = " + std::string(sysop) + "\n";
  ini += "Telnet Port = 2323\nSSH Port = 2222\nMax Nodes = 8\nNew User Level = 10\n\n";
  // Relative names that match the directories WriteTalismanSample fills: data for both databases,
  // temp for the node directory.
  ini += "[Paths]\nData Path = data\nLog Path = logs\nTemp Path = temp\n";
  return ini;
}

// A call holds a username, not a user id, so the name passed to AddTalismanCall is its only link
// to a user.
sqlite3* CreateTalismanCallLog(const std::filesystem::path& file) {
  return CreateDatabase(file,
                        "CREATE TABLE calllog (id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE, node INTEGER, "
                        "timeon INTEGER, timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, "
                        "msgpost INTEGER);");
}

// Usernames are unique regardless of ASCII case, and so is each attribute within one uid; a
// duplicate makes the insert throw.
sqlite3* CreateTalismanUsers(const std::filesystem::path& file) {
  return CreateDatabase(file,
                        "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, "
                        "password TEXT, salt TEXT);"
                        "CREATE TABLE details (uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT, "
                        "UNIQUE(uid, attrib));");
}

void AddTalismanUser(sqlite3* users, std::string_view username, std::string_view full_name, std::string_view location,
                     std::string_view email) {
  sqlite3_stmt* insert = nullptr;
  Check(users, sqlite3_prepare_v2(users, "INSERT INTO users (username, password, salt) VALUES (?1, ?2, ?3)", -1, &insert, nullptr), "prepare");
  // The length is passed because the view may lack a NUL, and SQLITE_TRANSIENT makes SQLite copy
  // the bytes. The literals below outlive the statement, so SQLITE_STATIC will do.
  sqlite3_bind_text(insert, 1, username.data(), static_cast<int>(username.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 2, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 3, "s4lt-0f-th3-us3r", -1, SQLITE_STATIC);
  Check(users, sqlite3_step(insert), "insert user");
  sqlite3_finalize(insert);
  // Must be read before the detail inserts, each of which changes the connection's last row id.
  const std::int64_t uid = sqlite3_last_insert_rowid(users);
  const std::pair<const char*, std::string_view> details[] = {
      {"fullname", full_name}, {"location", location}, {"email", email}, {"voicephone", "+1 555 0199"}};
  for (const auto& [attrib, value] : details) {
    // An empty value gets no row at all: a user without an e-mail ends up with three details, not
    // four.
    if (value.empty()) continue;
    Check(users, sqlite3_prepare_v2(users, "INSERT INTO details (uid, attrib, value) VALUES (?1, ?2, ?3)", -1, &insert, nullptr), "prepare");
    sqlite3_bind_int64(insert, 1, uid);
    sqlite3_bind_text(insert, 2, attrib, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    Check(users, sqlite3_step(insert), "insert detail");
    sqlite3_finalize(insert);
  }
}

std::int64_t AddTalismanCall(sqlite3* call_log, std::string_view username, int node, std::int64_t time_on,
                             std::int64_t time_off) {
  sqlite3_stmt* insert = nullptr;
  Check(call_log,
        sqlite3_prepare_v2(call_log,
                           "INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) "
                           "VALUES (?1, ?2, ?3, ?4, 0, 0, 0, 0)",
                           -1, &insert, nullptr),
        "prepare");
  sqlite3_bind_text(insert, 1, username.data(), static_cast<int>(username.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(insert, 2, node);
  sqlite3_bind_int64(insert, 3, time_on);
  sqlite3_bind_int64(insert, 4, time_off);
  const int code = sqlite3_step(insert);
  // Finalized before the check, so the statement is released even when Check throws.
  sqlite3_finalize(insert);
  Check(call_log, code, "insert call");
  return sqlite3_last_insert_rowid(call_log);
}

void Exec(sqlite3* database, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied and freed before the throw; it can be null.
    const std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(std::string("SQL failed: ") + text);
  }
}

}  // namespace tools
