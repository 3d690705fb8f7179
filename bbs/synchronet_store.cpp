// Synchronet: main.ini by a small reader, logon.jsonl through nlohmann-json.
#include "bbs/synchronet_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "bbs/local_time.h"
#include "bbs/store_files.h"

namespace bbs {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view kMainIni = "ctrl/main.ini";
constexpr std::size_t kLargestIni = 1 << 20;
constexpr std::size_t kLargestLogOffFile = 64 << 20;
// A logon.jsonl line holds one user record; far longer is no line of Synchronet's.
constexpr std::size_t kLongestLogOnLine = 1 << 20;

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// `"..."` with C escapes, the form Synchronet writes a value with spaces at its ends in.
std::string CLiteral(std::string_view text) {
  std::string value;
  std::size_t i = 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      switch (c) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'x': {
          unsigned byte = 0;
          int digits = 0;
          while (digits < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            byte = byte * 16 + static_cast<unsigned>(std::stoi(std::string(1, text[++i]), nullptr, 16));
            ++digits;
          }
          c = static_cast<char>(byte);
          break;
        }
        default: break;  // \" \\ and the rest stand for themselves
      }
    }
    value += c;
  }
  return value;
}

// main.ini's keys: section "" for those before the first [section]; names in
// lower case. Values keep their CP437 bytes. inih is not used: it would cut a
// board name at " ;" as an inline comment, and leave the quoted form to us anyway.
std::map<std::pair<std::string, std::string>, std::string> ReadIni(std::string_view text) {
  std::map<std::pair<std::string, std::string>, std::string> keys;
  std::string section;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    const auto mark = line.find_first_of("=:");
    if (mark == std::string::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, mark)));
    const std::string rest = Trim(line.substr(mark + 1));
    const std::string value = line[mark] == ':' && !rest.empty() && rest[0] == '"' ? CLiteral(rest) : rest;
    keys.emplace(std::make_pair(section, key), value);
  }
  return keys;
}

// Synchronet's strings are CP437 bytes, which the JSON parser (UTF-8 only)
// refuses; each byte above 127 goes in as the Latin-1 character of that code
// and comes back out as the byte, so nothing is lost.
std::string BytesToUtf8(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// Back to the bytes; a character above 255 (a \u escape) has no byte and shows as '?'.
std::string Utf8ToBytes(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
    } else if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      bytes += code < 256 ? static_cast<char>(code) : '?';
      ++i;
    } else {
      bytes += '?';
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return bytes;
}

// Only these keys are kept from a log-on line: the rest of the user record
// (addresses, phone, password, notes) is dropped as it is parsed.
bool Wanted(int depth, const std::string& key, const std::vector<std::string>& path) {
  static const std::set<std::string> kTop = {"time", "protocol", "user", "node"};
  static const std::set<std::string> kUser = {"name", "alias", "location", "stats"};
  if (depth == 1) return kTop.contains(key);
  if (depth == 2) return path.size() >= 1 && path[0] == "user" && kUser.contains(key);
  if (depth == 3) return path.size() >= 2 && path[1] == "stats" && key == "total_logons";
  return false;
}

std::optional<Json> ParseLogOn(std::string_view line) {
  std::vector<std::string> path;
  const Json::parser_callback_t keep = [&path](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key) {
      const std::string key = parsed.get<std::string>();
      if (!Wanted(depth, key, path)) return false;
      path.resize(static_cast<std::size_t>(depth - 1));
      path.push_back(key);
    }
    return true;
  };
  Json parsed = Json::parse(BytesToUtf8(line), keep, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// A JSON number as a whole number, or nothing when it has none: a float out
// of the 64-bit range (a damaged "1e300") cannot be converted at all, and an
// unsigned above it would wrap to a negative. Floats keep only their whole part.
std::optional<std::int64_t> WholeNumber(const Json& number) {
  if (number.is_number_float()) {
    const double value = number.get<double>();
    // 2^63 exactly as a double; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(value > -kLimit && value < kLimit)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (number.is_number_unsigned()) {
    const auto value = number.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (number.is_number_integer()) return number.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> LogOnTime(const Json& line) {
  const auto at = line.find("time");
  if (at == line.end()) return std::nullopt;
  return WholeNumber(*at);
}

std::string Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto at = object.find(std::string(key));
  if (at == object.end() || !at->is_string()) return {};
  return Utf8ToBytes(at->get<std::string>());
}

std::optional<std::int64_t> Number(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto at = object.find(std::string(key));
  if (at == object.end()) return std::nullopt;
  return WholeNumber(*at);
}

// alias (as cut to 25), node, log-on "HH:MM": what a log-off line shares with its log-on.
using LogOffKey = std::tuple<std::string, unsigned, std::string>;

bool IsClock(std::string_view token) {
  return token.size() == 5 && std::isdigit(static_cast<unsigned char>(token[0])) &&
         std::isdigit(static_cast<unsigned char>(token[1])) && token[2] == ':' &&
         std::isdigit(static_cast<unsigned char>(token[3])) && std::isdigit(static_cast<unsigned char>(token[4]));
}

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t begin = at;
    while (at < text.size() && text[at] != ' ') ++at;
    if (at > begin) tokens.emplace_back(text.substr(begin, at - begin));
  }
  return tokens;
}

// "%-25.25s %-2u %-8.8s %2.2u:%2.2u %2.2u:%2.2u ..." a line; lines that do not fit are passed over.
std::map<LogOffKey, std::deque<std::string>> ReadLogOffs(const std::string& text) {
  std::map<LogOffKey, std::deque<std::string>> log_offs;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) break;  // not yet whole
    std::string_view line(text.data() + begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 27 || line[25] != ' ') continue;
    const std::string alias = Trim(line.substr(0, 25));
    const std::vector<std::string> tokens = Tokens(line.substr(26));
    if (tokens.size() < 4) continue;
    unsigned node = 0;
    if (std::sscanf(tokens[0].c_str(), "%u", &node) != 1) continue;
    std::size_t clock = 1;
    while (clock < tokens.size() && !IsClock(tokens[clock])) ++clock;
    if (clock + 1 >= tokens.size() || !IsClock(tokens[clock + 1])) continue;
    log_offs[{alias, node, tokens[clock]}].push_back(tokens[clock + 1]);
  }
  return log_offs;
}

// A file that only grows, read a whole line at a time from an offset; a line
// without its end is one the BBS is still writing.
class LineFile {
 public:
  explicit LineFile(int fd) : fd_(fd) {}
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  std::int64_t Size() const {
    struct stat status {};
    return ::fstat(fd_, &status) == 0 ? status.st_size : 0;
  }

  // The whole line starting at `offset` (without its LF), and where the next
  // one starts; none at the end or for a line not yet ended. A line too long
  // to be one of Synchronet's is passed over (empty text).
  std::optional<std::pair<std::string, std::int64_t>> LineAt(std::int64_t offset) const {
    std::string line;
    char chunk[8192];
    std::int64_t at = offset;
    bool too_long = false;
    while (true) {
      const ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      const std::string_view piece(chunk, static_cast<std::size_t>(got));
      const std::size_t end = piece.find('\n');
      const std::size_t take = end == std::string_view::npos ? piece.size() : end;
      if (!too_long) {
        line.append(piece.substr(0, take));
        if (line.size() > kLongestLogOnLine) {
          too_long = true;
          line.clear();
        }
      }
      if (end != std::string_view::npos) return std::make_pair(line, at + static_cast<std::int64_t>(end) + 1);
      at += got;
    }
  }

  // The first line start at or after `offset`.
  std::int64_t LineStartFrom(std::int64_t offset) const {
    if (offset == 0) return 0;
    char chunk[8192];
    std::int64_t at = offset - 1;
    while (true) {
      const ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return Size();
      const std::string_view piece(chunk, static_cast<std::size_t>(got));
      const std::size_t end = piece.find('\n');
      if (end != std::string_view::npos) return at + static_cast<std::int64_t>(end) + 1;
      at += got;
    }
  }

 private:
  int fd_;
};

class SynchronetStore : public Store {
 public:
  SynchronetStore(const StoreContext& context) : now_(context.now) {
    const std::string ctrl = FindAnyCase(context.root, "ctrl").value_or(context.root + "/ctrl");
    std::string ini;
    const std::string ini_path = FindAnyCase(context.root, kMainIni).value_or(context.root + "/ctrl/main.ini");
    if (const FileRead read = ReadWholeFile(ini_path, kLargestIni, ini); read != FileRead::Read) {
      Note(context, ini_path + " is " + FileReadText(read) + "; no board or sysop names");
    } else {
      const auto keys = ReadIni(ini);
      const auto value = [&keys](const char* section, const char* key) {
        const auto at = keys.find({section, key});
        return at == keys.end() ? std::string() : at->second;
      };
      board_ = value("", "name");
      sysop_ = value("", "operator");
      if (const std::string data = value("dir", "data"); !data.empty()) data_dir_ = data;
    }
    fs::path data = fs::path(data_dir_).is_absolute() ? fs::path(data_dir_) : fs::path(ctrl) / data_dir_;
    data = data.lexically_normal();

    const std::string logons = FindAnyCase(data.string(), "logon.jsonl").value_or((data / "logon.jsonl").string());
    const int fd = ::open(logons.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      Note(context, logons + " is " + FileReadText(errno == ENOENT ? FileRead::Missing : FileRead::Unreadable) +
                        "; no callers listed");
      return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      Note(context, logons + " is not readable; no callers listed");
      return;
    }
    file_.emplace(fd);
    next_ = FirstOfToday();

    const LocalTime today = ToLocal(now_);
    char name[16];
    std::snprintf(name, sizeof name, "%02d%02d%02d.lol", today.month % 100, today.day % 100, today.year % 100);
    const std::string log_offs_path =
        FindAnyCase(data.string(), std::string("logs/") + name).value_or((data / "logs" / name).string());
    std::string text;
    if (ReadWholeFile(log_offs_path, kLargestLogOffFile, text) == FileRead::Read) log_offs_ = ReadLogOffs(text);
  }

  Text BoardName() const override { return board_; }
  Text SysopName() const override { return sysop_; }

  std::optional<Call> NextCall() override {
    while (file_) {
      const auto line = file_->LineAt(next_);
      if (!line) return std::nullopt;
      next_ = line->second;
      const auto parsed = ParseLogOn(line->first);
      if (!parsed) continue;
      const auto time = LogOnTime(*parsed);
      if (!time || !SameLocalDay(*time, now_)) continue;
      return ToCall(*parsed, *time);
    }
    return std::nullopt;
  }

 private:
  static void Note(const StoreContext& context, const std::string& line) {
    if (context.note) context.note("quorva: " + line);
  }

  // The first line whose time is today or later: the file is in log-on order,
  // so a binary search over line starts skips the days before without reading
  // them. A line that cannot be read counts as today's; the reading filters it.
  std::int64_t FirstOfToday() const {
    const std::int64_t midnight = LocalDayBounds(now_).first;
    const auto today_or_later = [&](std::int64_t start) {
      const auto line = file_->LineAt(start);
      if (!line) return true;
      const auto parsed = ParseLogOn(line->first);
      const auto time = parsed ? LogOnTime(*parsed) : std::nullopt;
      return !time || *time >= midnight;
    };
    std::int64_t low = 0;
    std::int64_t high = file_->Size();
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 2;
      const std::int64_t start = file_->LineStartFrom(middle);
      if (start >= high) {
        if (today_or_later(low)) return low;
        const auto line = file_->LineAt(low);
        if (!line) return low;
        low = line->second;
        continue;
      }
      if (today_or_later(start)) {
        high = start;
      } else {
        const auto line = file_->LineAt(start);
        low = line ? line->second : high;
      }
    }
    return low;
  }

  Call ToCall(const Json& line, std::int64_t time) {
    Call call;
    const Json empty = Json::object();
    const Json& user = line.contains("user") ? line["user"] : empty;
    const std::string alias = Member(user, "alias");
    const std::string name = Member(user, "name");
    call.Handle = alias;
    call.Name = name.empty() ? alias : name;
    call.Location = Member(user, "location");
    if (const auto node = Number(line, "node"); node && *node >= 0 && *node <= 0xFFFF) {
      call.Node = static_cast<std::uint16_t>(*node);
    }
    call.Connection = Member(line, "protocol");
    const Json& stats = user.is_object() && user.contains("stats") ? user["stats"] : empty;
    if (const auto logons = Number(stats, "total_logons"); logons && *logons >= 0 && *logons <= INT32_MAX) {
      call.Times = static_cast<std::int32_t>(*logons);
      call.FirstCall = *logons == 1;
    }
    call.LogOn = ClockText(ToLocal(time));
    const LogOffKey key{Trim(alias.substr(0, 25)), call.Node.value_or(0), std::string(call.LogOn.View())};
    if (auto at = log_offs_.find(key); at != log_offs_.end() && !at->second.empty()) {
      call.LogOff = at->second.front();
      at->second.pop_front();
    } else {
      call.Online = true;
    }
    return call;
  }

  std::int64_t now_;
  std::string board_;
  std::string sysop_;
  std::string data_dir_ = "../data/";
  std::optional<LineFile> file_;
  std::int64_t next_ = 0;
  std::map<LogOffKey, std::deque<std::string>> log_offs_;
};

}  // namespace

bool LooksLikeSynchronet(const std::string& root) {
  return FindAnyCase(AboveNodeDirectory(root), kMainIni).has_value();
}

std::unique_ptr<Store> OpenSynchronetStore(const StoreContext& context) {
  StoreContext at_root = context;
  at_root.root = AboveNodeDirectory(context.root);
  return std::make_unique<SynchronetStore>(at_root);
}

}  // namespace bbs
