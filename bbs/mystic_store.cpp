// Mystic's packed Pascal records, decoded field by field.
#include "bbs/mystic_store.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "bbs/listed_store.h"
#include "bbs/local_time.h"
#include "bbs/settled_file.h"
#include "bbs/store_bytes.h"

namespace bbs {

namespace {

namespace fs = std::filesystem;

// Decodes the names in mystic.dat and the records in data/callers.dat from fixed offsets.
// OpenMysticStore checks the configuration's data version first: with one that MysticVersionKnown
// refuses, it returns an empty store and leaves callers.dat unread. A configuration that cannot be
// read at all costs only the names, and the callers are still tried. MysticCallersSettled goes to
// ReadSettledFile as a check on the content, and ParseMysticCallers then keeps the calls of
// today's date.
constexpr std::string_view kConfigName = "mystic.dat";
constexpr std::string_view kCallersName = "data/callers.dat";
constexpr std::size_t kVersionLength = 8;
constexpr std::size_t kBoardNameOffset = 989;
// A Pascal string takes a length byte and its capacity, so this follows the board's name directly:
// 989 + 1 + 30 = 1020.
constexpr std::size_t kSysopNameOffset = 1020;
constexpr std::size_t kNameCapacity = 30;
// Ten records are kept; a hostile or foreign file is not read past this.
constexpr std::size_t kCallersLimit = 1024 * kMysticCallerSize;

// callers.dat's fields.
constexpr std::size_t kDateTimeOffset = 0;
constexpr std::size_t kNewUserOffset = 4;
constexpr std::size_t kNodeOffset = 72;
constexpr std::size_t kHandleOffset = 77;
constexpr std::size_t kHandleCapacity = 30;
// Directly after the handle's length byte and 30 characters: 77 + 1 + 30 = 108.
constexpr std::size_t kCityOffset = 108;
constexpr std::size_t kCityCapacity = 25;

// A DOS-packed local date and time: the date in the high word (years since
// 1980, month, day), the time in the low one (hours, minutes, seconds / 2).
struct PackedTime {
  int year, month, day, hour, minute;
};

// For example 0x58216BC0: the high word 0x5821 gives 44, 1 and 1, so 2024-01-01, and the low word
// 0x6BC0 gives 13 and 30, so 13:30. The seconds are dropped, as the list shows none.
PackedTime Unpack(std::uint32_t packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  return {static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 0x0F), static_cast<int>(date & 0x1F),
          static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F)};
}

}  // namespace

std::optional<std::string> MysticDataVersion(std::span<const std::uint8_t> config) {
  // The first byte is the string's length and must be exactly 8; a shorter file or any other
  // length is no version.
  if (config.size() < 1 + kVersionLength || config[0] != kVersionLength) return std::nullopt;
  const std::string version(PascalField(config, 0, kVersionLength));
  // "1.10 A11": a digit, a dot and two digits lead every data version.
  const auto digit = [&](std::size_t at) { return version[at] >= '0' && version[at] <= '9'; };
  if (!digit(0) || version[1] != '.' || !digit(2) || !digit(3)) return std::nullopt;
  return version;
}

bool MysticVersionKnown(const std::string& version) {
  // Only the start is compared, so "1.10 A11" passes whatever follows the number, while "1.11"
  // does not.
  return version.starts_with("1.10") || version.starts_with("1.12");
}

std::optional<MysticNames> ParseMysticConfig(std::span<const std::uint8_t> config) {
  const auto version = MysticDataVersion(config);
  if (!version || !MysticVersionKnown(*version) || config.size() < kMysticConfigUsedSize) return std::nullopt;
  return MysticNames{PascalField(config, kBoardNameOffset, kNameCapacity),
                     PascalField(config, kSysopNameOffset, kNameCapacity)};
}

bool MysticCallersSettled(std::span<const std::uint8_t> callers) {
  const std::size_t count = callers.size() / kMysticCallerSize;
  for (std::size_t i = 1; i < count; ++i) {
    const auto previous = callers.subspan((i - 1) * kMysticCallerSize, kMysticCallerSize);
    const auto current = callers.subspan(i * kMysticCallerSize, kMysticCallerSize);
    // A record equal byte for byte to the one before it marks the file as unsettled. Records with
    // a zero date are exempt, since blank ones may well repeat.
    if (std::equal(previous.begin(), previous.end(), current.begin()) &&
        ReadU32(current, kDateTimeOffset) != 0) {
      return false;
    }
  }
  return true;
}

std::vector<Call> ParseMysticCallers(std::span<const std::uint8_t> callers, std::int64_t now) {
  const LocalTime today = ToLocal(now);
  std::vector<Call> calls;
  for (std::size_t at = 0; at + kMysticCallerSize <= callers.size(); at += kMysticCallerSize) {
    const auto record = callers.subspan(at, kMysticCallerSize);
    const std::uint32_t packed = ReadU32(record, kDateTimeOffset);
    const PackedTime time = Unpack(packed);
    // The packed fields are local time already, so they are compared with today's local date as
    // they stand. A zero stamp would unpack to month 0 of 1980 and is no call.
    if (packed == 0 || time.year != today.year || time.month != today.month || time.day != today.day) continue;
    Call call;
    call.Node = record[kNodeOffset];
    call.Handle = PascalField(record, kHandleOffset, kHandleCapacity);
    call.Name = call.Handle;  // Mystic keeps no real name here
    call.Location = PascalField(record, kCityOffset, kCityCapacity);
    call.LogOn = ClockText(LocalTime{time.year, time.month, time.day, time.hour, time.minute, 0});
    call.FirstCall = record[kNewUserOffset] != 0;
    calls.push_back(call);
  }
  // Calls stay in the file's order; nothing here sorts them.
  return calls;
}

bool LooksLikeMystic(const std::string& root) {
  // Nine bytes hold the length and the version. Any well-formed version counts, so a Mystic this
  // door cannot read is still recognised and OpenMysticStore can say so in its note.
  const std::string start = ReadFileStart(fs::path(root) / kConfigName, 1 + kVersionLength);
  return MysticDataVersion(AsBytes(start)).has_value();
}

std::unique_ptr<Store> OpenMysticStore(const StoreContext& context) {
  const fs::path root(context.root);
  std::optional<std::string> note;
  MysticNames names;
  const fs::path config_path = root / kConfigName;
  const SettledFile config = ReadSettledFile(config_path, 1 << 20);
  if (config.outcome != SettledFile::Outcome::Read) {
    note = UnreadableNote("Mystic", config_path, config);
  } else if (const auto parsed = ParseMysticConfig(AsBytes(config.bytes))) {
    names = *parsed;
  } else {
    // Read again because ParseMysticConfig returns nothing without telling why; a file with no
    // version at all shows as "?".
    const auto version = MysticDataVersion(AsBytes(config.bytes));
    note = "Mystic: " + config_path.string() + " is data version \"" + version.value_or("?") +
           "\", not one this door reads (1.10, 1.12); no names or callers shown";
    if (context.note) context.note(*note);
    // Stops before callers.dat, whose record offsets are not known to hold for another version.
    return std::make_unique<ListedStore>(Text(), Text(), std::vector<Call>{});
  }
  std::vector<Call> calls;
  const fs::path callers_path = root / kCallersName;
  const SettledFile callers = ReadSettledFile(callers_path, kCallersLimit, [](std::string_view bytes) {
    return MysticCallersSettled(AsBytes(bytes));
  });
  if (callers.outcome == SettledFile::Outcome::Read) {
    calls = ParseMysticCallers(AsBytes(callers.bytes), context.now);
  } else if (!note) {
    // A note about the configuration takes precedence, so at most one is passed on.
    note = UnreadableNote("Mystic", callers_path, callers);
  }
  if (note && context.note) context.note(*note);
  return std::make_unique<ListedStore>(names.BoardName, names.SysopName, std::move(calls));
}

}  // namespace bbs
