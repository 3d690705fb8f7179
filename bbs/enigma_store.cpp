// ENiGMA½: SQLite read-only, the HJSON board name by hand, hashids for the node.
#include "bbs/enigma_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <nlohmann/json.hpp>

#include "bbs/hashids.h"
#include "bbs/local_time.h"
#include "bbs/read_only_database.h"
#include "bbs/store_files.h"
#include "bbs/text.h"

namespace bbs {

namespace {

using Json = nlohmann::json;

// Lists today's calls of an ENiGMA board by joining its event log with its user database. The
// store's constructor does the bulk reading: it finds the board name, opens the user database,
// looks up the sysop, then loads today's log-ons and log-offs from the system database, which is
// closed again when the constructor ends. NextCall then walks the log-ons from oldest to newest
// and reads each user on first need, so the user database stays open as long as the store. When a
// database cannot be read, a note is passed on and the list stays empty.
constexpr std::size_t kLargestConfig = 4 << 20;
// What ENiGMA itself waits for a locked database.
constexpr int kBusyTimeoutMilliseconds = 5000;
// JavaScript's view of the salt: ½ is the one character 189.
constexpr std::string_view kSessionSalt = "ENiGMA\xBD" "ClientSession";

// A text of nothing but blanks gives an empty string; inner blanks stay.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so that a leap day falls at the end of its year and shifts no
  // other month. January and February therefore belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days. Division truncates towards zero, so a negative year is
  // lowered by 399 first to round down.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the day number of 1970-01-01 in this count. That date becomes year 1969, era 4, day
  // 135080 of the era, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

// The number of `width` digits at `at`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t width) {
  // Reading past the end counts as a malformed number, so callers need no length check of their
  // own.
  if (at + width > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// By hand rather than sscanf: a day of many calls parses one a row.
std::optional<std::int64_t> ParseEnigmaTimestamp(std::string_view text) {
  // The fields stand at fixed places, and a missing or non-digit one comes back as -1 for the
  // range checks below to refuse.
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  // The number checks must stay ahead of the punctuation checks: once the seconds have been read,
  // the text is known to hold at least 19 characters, which makes the indexes up to 16 valid.
  // Second 60 is let through for a leap second.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // The seconds end at index 18. A fraction after them is skipped, not rounded into the result.
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  }
  // Stays 0 for "Z" or no zone, which makes the time UTC.
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int offset_hours = Digits(text, at + 1, 2);
    const int offset_minutes = Digits(text, at + 4, 2);
    // Digits has already read up to at + 5 when text[at + 3] is looked at, so a cut-off zone is
    // refused before the index could run over.
    if (offset_hours < 0 || offset_minutes < 0 || text[at + 3] != ':') return std::nullopt;
    offset = (offset_hours * 3600 + offset_minutes * 60) * (text[at] == '-' ? -1 : 1);
  }
  // The zone is subtracted to reach UTC: 14:30:00+01:00 has an offset of 3600 and comes out as
  // 13:30:00 UTC.
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

namespace {

// One read-only connection; every statement stepped through it waits while locked.
class Database {
 public:
  // A failure is reported only through `error`, which is left as it was on success; the caller has
  // to pass it in empty and test it afterwards.
  Database(const std::string& path, std::string& error) {
    // No limit on values: ENiGMA keeps JSON of its own size in them.
    const std::string why = OpenReadOnlyDatabase(path, kBusyTimeoutMilliseconds, 0, &db_);
    if (!why.empty()) error = path + ": " + why;
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // Every Statement on this connection must be gone by now: sqlite3_close refuses to close while a
  // prepared statement is left. A null handle is accepted.
  ~Database() { sqlite3_close(db_); }
  sqlite3* Handle() const { return db_; }
  bool Open() const { return db_ != nullptr && ok_; }
  void Fail() { ok_ = false; }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = true;
};

// Owns one prepared statement. SQL that does not compile, say for a missing table, leaves it null,
// which Ready reports; bound parameters count from 1, result columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (db != nullptr) sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }
  bool Ready() const { return statement_ != nullptr; }
  void Bind(int at, std::int64_t value) { sqlite3_bind_int64(statement_, at, value); }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
  // Needed before a statement that has been stepped can be bound again; Reset leaves the bound
  // values in place.
  void Reset() { sqlite3_reset(statement_); }
  // Copies the value, because SQLite's pointer lasts only until the next step or reset. The length
  // is asked for after the text, so it counts the UTF-8 bytes; NULL gives an empty string.
  std::string Column(int at) const {
    const auto* text = sqlite3_column_text(statement_, at);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement_, at))) : std::string();
  }
  std::int64_t Integer(int at) const { return sqlite3_column_int64(statement_, at); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// What ReadUser found; a property the user lacks stays empty, or none for the count.
struct User {
  std::string handle;
  std::string real_name;
  std::string location;
  std::optional<std::int64_t> login_count;
};

// One login event. The session id is empty when the log entry carries none, and then yields no
// node.
struct LogOn {
  std::int64_t user_id = 0;
  std::string session_id;
  std::int64_t time = 0;
};

// Holds today's log-ons in memory and hands them out once each; `next_` only moves forward, so a
// second pass needs a new store.
class EnigmaStore : public Store {
 public:
  explicit EnigmaStore(const StoreContext& context) : note_(context.note) {
    std::string config;
    const std::string config_path =
        FindAnyCase(context.root, "config/config.hjson").value_or(context.root + "/config/config.hjson");
    // A config that is absent, too large or without a name is no error: the name from the drop
    // file steps in below.
    if (ReadWholeFile(config_path, kLargestConfig, config) == FileRead::Read) {
      if (const auto name = HjsonBoardName(config)) board_ = Utf8ToCp437(*name);
    }
    // ENiGMA writes its board name on DOOR32.SYS line 4 too.
    if (board_.Empty()) board_ = context.drop_file_board;

    std::string error;
    // If no such file is found in any case, the plain path is tried all the same, so that the note
    // names the place that was expected.
    users_ = std::make_unique<Database>(
        FindAnyCase(context.root, "db/user.sqlite3").value_or(context.root + "/db/user.sqlite3"), error);
    if (!error.empty()) {
      Say(error + "; no callers listed");
      return;
    }
    user_name_ = std::make_unique<Statement>(users_->Handle(), "SELECT user_name FROM user WHERE id = ?");
    // Only these properties: the table also holds e-mail, passwords and addresses.
    user_properties_ = std::make_unique<Statement>(
        users_->Handle(),
        "SELECT prop_name, prop_value FROM user_property WHERE user_id = ? AND prop_name IN "
        "('real_name', 'location', 'login_count')");
    // User 1 is taken as the sysop, under the real name if there is one, else the handle. This
    // needs both user statements prepared first.
    if (const auto sysop = ReadUser(1)) {
      sysop_ = Utf8ToCp437(sysop->real_name.empty() ? sysop->handle : sysop->real_name);
    }
    Database system(FindAnyCase(context.root, "db/system.sqlite3").value_or(context.root + "/db/system.sqlite3"),
                    error);
    if (!error.empty()) {
      Say(error + "; no callers listed");
      return;
    }
    if (!ReadToday(system, LocalDayBounds(context.now))) {
      // The message is fetched while `system` is still open, as it belongs to that connection.
      Say("db/system.sqlite3 could not be read (" + std::string(sqlite3_errmsg(system.Handle())) +
          "); no callers listed");
      // ReadToday may have stored some log-ons before it failed; they are dropped so that no
      // partial day is listed.
      log_ons_.clear();
      return;
    }
    // Must run after the whole day is loaded: NextCall counts these totals down to learn how many
    // of a user's calls are still to follow.
    for (const LogOn& log_on : log_ons_) ++calls_to_come_[log_on.user_id];
  }

  Text BoardName() const override { return board_; }
  Text SysopName() const override { return sysop_; }

  // Built as the pages ask, so that a day of many calls costs the first page little.
  std::optional<Call> NextCall() override {
    // Also the path after a failed constructor, where the list is empty.
    if (next_ >= log_ons_.size()) return std::nullopt;
    const LogOn& log_on = log_ons_[next_++];
    // Each user is read once however often they called. An id without a user is remembered too, as
    // an empty entry, and not looked up again.
    auto [at, fresh] = users_seen_.try_emplace(log_on.user_id);
    if (fresh) at->second = ReadUser(log_on.user_id);
    const std::optional<User>& user = at->second;
    // login_count is the count now: this call's is that less the user's calls after it today.
    const std::int64_t later_calls = --calls_to_come_[log_on.user_id];
    Call call;
    if (user) {
      call.Handle = Utf8ToCp437(user->handle);
      call.Name = Utf8ToCp437(user->real_name.empty() ? user->handle : user->real_name);
      call.Location = Utf8ToCp437(user->location);
      if (user->login_count) {
        const std::int64_t times = *user->login_count - later_calls;
        // The stored count can be smaller than today's log suggests: 1 with two calls still to
        // come gives -1. The cell then stays empty and FirstCall stays false.
        if (times >= 1 && times <= INT32_MAX) {
          call.Times = static_cast<std::int32_t>(times);
          call.FirstCall = times == 1;
        }
      }
    }
    call.Node = EnigmaSessionNode(log_on.session_id);
    call.LogOn = ClockText(ToLocal(log_on.time));
    // The session id is the only link between a log-on and its log-off.
    if (const auto off = log_offs_.find(log_on.session_id); off != log_offs_.end()) {
      call.LogOff = ClockText(ToLocal(off->second));
    } else {
      call.Online = true;
    }
    return call;
  }

 private:
  void Say(const std::string& line) const {
    if (note_) note_("quorva: " + line);
  }

  // None when the user has no row or the query fails. If only the property query could not be
  // prepared, the user still comes back with a handle.
  std::optional<User> ReadUser(std::int64_t id) {
    if (!user_name_ || !user_name_->Ready()) return std::nullopt;
    user_name_->Reset();
    user_name_->Bind(1, id);
    if (user_name_->Step() != SQLITE_ROW) return std::nullopt;
    User user;
    user.handle = user_name_->Column(0);
    if (!user_properties_->Ready()) return user;
    user_properties_->Reset();
    user_properties_->Bind(1, id);
    while (user_properties_->Step() == SQLITE_ROW) {
      const std::string property = user_properties_->Column(0);
      const std::string value = user_properties_->Column(1);
      if (property == "real_name") {
        user.real_name = value;
      } else if (property == "location") {
        user.location = value;
      } else {
        // The query lets just three names through, so this one is login_count. It counts only if
        // the whole value is a number: "12" is taken, "12x" and an empty value are not.
        char* end = nullptr;
        const long long count = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0') user.login_count = count;
      }
    }
    return user;
  }

  // Newest first, stopping at the first row before today: the tables are in
  // the order the BBS wrote them, so only today's rows are read.
  bool ReadToday(Database& system, std::pair<std::int64_t, std::int64_t> day) {
    const auto [midnight, next_midnight] = day;
    Statement logins(system.Handle(),
                     "SELECT timestamp, log_value FROM system_event_log WHERE log_name = 'user_login_history' "
                     "ORDER BY id DESC");
    if (!logins.Ready()) return false;
    int step = 0;
    while ((step = logins.Step()) == SQLITE_ROW) {
      const auto time = ParseEnigmaTimestamp(logins.Column(0));
      // A malformed or later time skips just its own row; only a valid time before midnight may
      // end the loop.
      if (!time || *time >= next_midnight) continue;
      if (*time < midnight) break;
      LogOn log_on;
      log_on.time = *time;
      // With exceptions turned off, bad JSON gives a discarded value, which is neither object nor
      // integer and so falls through to the `continue`.
      const Json parsed = Json::parse(logins.Column(1), nullptr, false);
      if (parsed.is_object()) {
        if (const auto id = parsed.find("userId"); id != parsed.end() && id->is_number_integer()) {
          log_on.user_id = id->get<std::int64_t>();
        }
        if (const auto session = parsed.find("sessionId"); session != parsed.end() && session->is_string()) {
          log_on.session_id = session->get<std::string>();
        }
      } else if (parsed.is_number_integer()) {
        // A bare number is the user id alone, so the session id stays empty.
        log_on.user_id = parsed.get<std::int64_t>();
      } else {
        continue;
      }
      log_ons_.push_back(std::move(log_on));
    }
    // A row, where the loop stopped at the day before.
    if (step != SQLITE_DONE && step != SQLITE_ROW) return false;
    // NextCall depends on this order, both for the list and for counting down calls_to_come_.
    std::reverse(log_ons_.begin(), log_ons_.end());

    Statement logoffs(system.Handle(),
                      "SELECT session_id, timestamp FROM user_event_log WHERE log_name = 'logoff' ORDER BY id DESC");
    if (!logoffs.Ready()) return false;
    while ((step = logoffs.Step()) == SQLITE_ROW) {
      const auto time = ParseEnigmaTimestamp(logoffs.Column(1));
      if (!time || *time >= next_midnight) continue;
      if (*time < midnight) break;
      // Rows come newest first and try_emplace keeps the entry already there, so a repeated
      // session id keeps its latest log-off.
      log_offs_.try_emplace(logoffs.Column(0), *time);
    }
    return step == SQLITE_DONE || step == SQLITE_ROW;
  }

  // May be empty; Say tests it before each use.
  std::function<void(std::string)> note_;
  Text board_;
  Text sysop_;
  // Declared before the two statements that use it: members are destroyed in reverse order, so the
  // statements are finalized before the connection closes.
  std::unique_ptr<Database> users_;
  std::unique_ptr<Statement> user_name_;
  std::unique_ptr<Statement> user_properties_;
  std::vector<LogOn> log_ons_;  // today's, oldest first
  std::size_t next_ = 0;
  std::unordered_map<std::string, std::int64_t> log_offs_;  // session id -> log-off time
  std::unordered_map<std::int64_t, std::int64_t> calls_to_come_;  // per user, of today's not yet listed
  std::unordered_map<std::int64_t, std::optional<User>> users_seen_;
};

}  // namespace

bool LooksLikeEnigma(const std::string& given) {
  const std::string root = AboveNodeDirectory(given);
  const auto package = FindAnyCase(root, "package.json");
  // The cheap look at the directory comes first; package.json is read only when the other two are
  // there.
  if (!package || !FindAnyCase(root, "config/config.hjson") || !FindAnyCase(root, "db")) return false;
  std::string text;
  if (ReadWholeFile(*package, 1 << 20, text) != FileRead::Read) return false;
  const Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return false;
  const auto name = parsed.find("name");
  return name != parsed.end() && name->is_string() && name->get<std::string>() == "enigma-bbs";
}

std::optional<std::uint16_t> EnigmaSessionNode(std::string_view session_id) {
  // Built once and kept, since the constructor's shuffles give the same result for the same salt.
  static const Hashids hashids(kSessionSalt);
  const auto numbers = hashids.Decode(session_id);
  // A first number of 65536 would wrap to node 0 in 16 bits, so it gives none instead.
  if (!numbers || numbers->empty() || (*numbers)[0] > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>((*numbers)[0]);
}

// Reads line by line and takes the first usable boardName key, whatever block it stands in. The
// key has to be the first thing on its line.
std::optional<std::string> HjsonBoardName(std::string_view hjson) {
  std::size_t begin = 0;
  while (begin < hjson.size()) {
    std::size_t end = hjson.find('\n', begin);
    if (end == std::string_view::npos) end = hjson.size();
    std::string line = Trim(hjson.substr(begin, end - begin));
    begin = end + 1;
    std::string_view rest = line;
    if (rest.starts_with("\"boardName\"")) {
      // The nine letters of the key and its two quotes.
      rest.remove_prefix(11);
    } else if (rest.starts_with("boardName")) {
      rest.remove_prefix(9);
    } else {
      continue;
    }
    const std::string after = Trim(rest);
    // Turns away longer keys that merely begin the same way: "boardNameShort: x" leaves "Short:
    // x", which does not start with a colon.
    if (after.empty() || after[0] != ':') continue;
    const std::string value = Trim(std::string_view(after).substr(1));
    if (!value.empty() && value[0] == '"') {
      // A JSON string: the parser takes the quoted part and its escapes.
      std::size_t close = 1;
      while (close < value.size() && value[close] != '"') close += value[close] == '\\' ? 2 : 1;
      // The scan above steps over escaped pairs, so \" does not end the string, and whatever
      // follows the closing quote is left out. A string that never closes fails to parse and the
      // search goes on.
      const Json parsed = Json::parse(value.substr(0, close + 1), nullptr, false);
      if (parsed.is_string()) return parsed.get<std::string>();
      continue;
    }
    if (!value.empty() && value[0] == '\'') {
      const auto close = value.find('\'', 1);
      // No escapes are resolved here; without a closing quote the rest of the line is taken.
      return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // May be empty, which ends the search as well; the store then falls back to the drop file's
    // name.
    return value;
  }
  return std::nullopt;
}

std::unique_ptr<Store> OpenEnigmaStore(const StoreContext& context) {
  StoreContext at_root = context;
  // The store builds its paths from `root`, so the node's drop directory is exchanged for the
  // board's own before it is constructed.
  at_root.root = AboveNodeDirectory(context.root);
  return std::make_unique<EnigmaStore>(at_root);
}

}  // namespace bbs
