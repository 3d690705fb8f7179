// WWIV's JSON configuration and its fixed-column laston.txt.
#include "bbs/wwiv_store.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "bbs/listed_store.h"
#include "bbs/local_time.h"
#include "bbs/settled_file.h"
#include "bbs/store_bytes.h"
#include "bbs/text.h"
#include "platform/cp437.h"

namespace bbs {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kConfigJsonName = "config.json";
constexpr std::string_view kConfigDatName = "config.dat";
constexpr std::string_view kIniName = "wwiv.ini";
constexpr std::string_view kGfilesName = "gfiles";
constexpr std::string_view kLastOnName = "gfiles/laston.txt";
constexpr std::size_t kConfigLimit = 4 << 20;
// Eight lines of 80 columns are kept; a few KiB more is already not WWIV's.
constexpr std::size_t kLastOnLimit = 256 << 10;
constexpr std::size_t kConfigDatNameWidth = 51;
constexpr std::size_t kConfigDatBoardOffset = 772;
constexpr std::size_t kConfigDatSysopOffset = 836;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// WWIV writes its strings' bytes as they are, and they are CP437; a file that
// is not UTF-8 is made so (each high byte as its CP437 glyph) for the parser,
// and every string comes back to CP437 the same way.
std::string AsUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string utf8;
  utf8.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      platform::AppendUtf8(utf8, platform::Cp437ToUnicode(byte));
    }
  }
  return utf8;
}

// Keeps config.systemname and config.sysopname, drops every other member
// (systempw among them) as it is parsed.
json ParseNamesOnly(std::string_view text) {
  const json::parser_callback_t keep = [](int depth, json::parse_event_t event, json& parsed) {
    if (event != json::parse_event_t::key) return true;
    if (!parsed.is_string()) return false;
    const auto& key = parsed.get_ref<const std::string&>();
    if (depth == 1) return key == "config";
    if (depth == 2) return key == "systemname" || key == "sysopname";
    return false;
  };
  return json::parse(AsUtf8(text), keep, /*allow_exceptions=*/false);
}

// The columns after the caller number: WWIV pads the number to six, a longer
// one pushes the rest right.
struct Columns {
  std::string_view line;
  std::size_t base = 0;
  std::string_view At(std::size_t offset, std::size_t width) const {
    if (base + offset >= line.size()) return {};
    return line.substr(base + offset, width);
  }
};

bool IsClock(std::string_view text) {
  return text.size() == 5 && IsDigit(text[0]) && IsDigit(text[1]) && text[2] == ':' && IsDigit(text[3]) &&
         IsDigit(text[4]);
}
bool IsMonthDay(std::string_view text) {
  return text.size() == 5 && IsDigit(text[0]) && IsDigit(text[1]) && text[2] == '/' && IsDigit(text[3]) &&
         IsDigit(text[4]);
}
int TwoDigitsAt(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// "NAME #12" as WWIV lists a user; the list shows the name.
std::string_view WithoutUserNumber(std::string_view name) {
  name = TrimSpaces(name);
  const auto hash = name.rfind(" #");
  if (hash == std::string_view::npos || hash + 2 >= name.size()) return name;
  const std::string_view number = name.substr(hash + 2);
  if (!std::all_of(number.begin(), number.end(), IsDigit)) return name;
  return TrimSpaces(name.substr(0, hash));
}

void SetSpeed(Call& call, std::string_view speed) {
  speed = TrimSpaces(speed);
  if (speed.empty()) return;
  std::uint32_t rate = 0;
  const auto [end, error] = std::from_chars(speed.data(), speed.data() + speed.size(), rate);
  if (error == std::errc() && end == speed.data() + speed.size()) {
    call.Rate = rate;
    return;
  }
  std::string upper(speed);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  if (upper == "LOCAL" || upper == "KB") {
    call.Rate = 0;
  } else if (upper == "TELNET") {
    call.Connection = "Telnet";
  } else if (upper == "RLOGIN") {
    call.Connection = "RLogin";
  } else {
    call.Connection = speed;  // SSH and whatever else WWIV names
  }
}

std::string JoinPlace(std::initializer_list<std::string> parts) {
  std::string place;
  for (const std::string& whole : parts) {
    std::string_view part = whole;
    part = TrimSpaces(part);
    if (part.empty()) continue;
    if (!place.empty()) place += ", ";
    place += part;
  }
  return place;
}

// WWIV pads each field with its colour codes counted as characters, so the
// columns are taken from the line as written (after the colour code that
// leads it) and the codes are taken out of each field afterwards.
std::optional<Call> ParseLine(std::string_view line, const LocalTime& today) {
  while (line.size() >= 3 && line[0] == '|' && StripWwivColours(line.substr(0, 3)).empty()) line.remove_prefix(3);
  std::size_t digits = 0;
  while (digits < line.size() && IsDigit(line[digits])) ++digits;
  if (digits == 0) return std::nullopt;
  const Columns columns{line, std::max<std::size_t>(digits, 6) + 1};
  const auto field = [&](std::size_t offset, std::size_t width) { return StripWwivColours(columns.At(offset, width)); };
  Call call;
  std::string_view month_day;
  if (IsClock(columns.At(26, 5)) && IsMonthDay(columns.At(32, 5))) {
    // number, name, time, date, city, state, country, speed, calls today
    call.LogOn = columns.At(26, 5);
    month_day = columns.At(32, 5);
    call.Location = JoinPlace({field(38, 15), field(54, 2), field(57, 3)});
    SetSpeed(call, field(61, 8));
  } else if (IsClock(columns.At(37, 5)) && IsMonthDay(columns.At(43, 5))) {
    // number, name, language, time, date, speed, calls today
    call.LogOn = columns.At(37, 5);
    month_day = columns.At(43, 5);
    SetSpeed(call, field(49, 20));
  } else {
    return std::nullopt;
  }
  if (TwoDigitsAt(month_day, 0) != today.month || TwoDigitsAt(month_day, 3) != today.day) return std::nullopt;
  call.Handle = WithoutUserNumber(field(0, 25));
  call.Name = call.Handle;  // laston.txt names the user as WWIV lists them
  return call;
}

std::optional<WwivNames> NamesFromJson(const json& config) {
  if (!config.is_object()) return std::nullopt;
  const auto inner = config.find("config");
  if (inner == config.end() || !inner->is_object()) return std::nullopt;
  const auto board = inner->find("systemname");
  if (board == inner->end() || !board->is_string()) return std::nullopt;
  WwivNames names;
  names.BoardName = Utf8ToCp437(board->get_ref<const std::string&>());
  const auto sysop = inner->find("sysopname");
  if (sysop != inner->end() && sysop->is_string()) names.SysopName = Utf8ToCp437(sysop->get_ref<const std::string&>());
  return names;
}

}  // namespace

std::optional<WwivNames> ParseWwivConfigJson(std::string_view text) { return NamesFromJson(ParseNamesOnly(text)); }

std::optional<WwivNames> ParseWwivConfigDat(std::string_view bytes) {
  if (bytes.size() != kWwivConfigDatSize) return std::nullopt;
  const auto record = AsBytes(bytes);
  return WwivNames{CField(record, kConfigDatBoardOffset, kConfigDatNameWidth),
                   CField(record, kConfigDatSysopOffset, kConfigDatNameWidth)};
}

std::string StripWwivColours(std::string_view line) {
  std::string plain(line);
  // Again until none is left: taking one out can join the bytes around it
  // into another ("|#|#12").
  for (bool changed = true; changed;) {
    std::string next;
    next.reserve(plain.size());
    for (std::size_t at = 0; at < plain.size(); ++at) {
      if (plain[at] == '|' && at + 2 < plain.size()) {
        const char first = plain[at + 1];
        const char second = plain[at + 2];
        if ((first == '#' && IsDigit(second)) || (IsDigit(first) && IsDigit(second))) {
          at += 2;
          continue;
        }
      }
      next += plain[at];
    }
    changed = next.size() != plain.size();
    plain = std::move(next);
  }
  return plain;
}

std::vector<Call> ParseWwivLastOn(std::string_view text, std::int64_t now) {
  const LocalTime today = ToLocal(now);
  std::vector<Call> calls;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // half written
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (auto call = ParseLine(line, today)) calls.push_back(std::move(*call));
  }
  return calls;
}

bool LooksLikeWwiv(const std::string& root) {
  const fs::path base(root);
  std::error_code error;
  if (!fs::is_regular_file(base / kIniName, error) || !fs::is_directory(base / kGfilesName, error)) return false;
  const SettledFile json_file = ReadSettledFile(base / kConfigJsonName, kConfigLimit);
  if (json_file.outcome == SettledFile::Outcome::Read) return ParseWwivConfigJson(json_file.bytes).has_value();
  return fs::is_regular_file(base / kConfigDatName, error) && fs::file_size(base / kConfigDatName, error) == kWwivConfigDatSize;
}

std::unique_ptr<Store> OpenWwivStore(const StoreContext& context) {
  const fs::path root(context.root);
  std::optional<std::string> note;
  WwivNames names;
  const fs::path json_path = root / kConfigJsonName;
  const SettledFile json_file = ReadSettledFile(json_path, kConfigLimit);
  if (json_file.outcome == SettledFile::Outcome::Read) {
    if (const auto parsed = ParseWwivConfigJson(json_file.bytes)) {
      names = *parsed;
    } else {
      note = "WWIV: " + json_path.string() + " holds no config.systemname";
    }
  } else {
    const fs::path dat_path = root / kConfigDatName;
    const SettledFile dat_file = ReadSettledFile(dat_path, kWwivConfigDatSize);
    if (dat_file.outcome == SettledFile::Outcome::Read && ParseWwivConfigDat(dat_file.bytes)) {
      names = *ParseWwivConfigDat(dat_file.bytes);
    } else {
      note = UnreadableNote("WWIV", json_path, json_file);
    }
  }
  std::vector<Call> calls;
  const fs::path laston_path = root / kLastOnName;
  const SettledFile laston = ReadSettledFile(laston_path, kLastOnLimit);
  if (laston.outcome == SettledFile::Outcome::Read) {
    calls = ParseWwivLastOn(laston.bytes, context.now);
  } else if (!note) {
    note = UnreadableNote("WWIV", laston_path, laston);
  }
  if (note && context.note) context.note(*note);
  return std::make_unique<ListedStore>(names.BoardName, names.SysopName, std::move(calls));
}

}  // namespace bbs
