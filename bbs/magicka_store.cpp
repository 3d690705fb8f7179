// Magicka's packed C records and its nodes' drop files.
#include "bbs/magicka_store.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <utility>

#include "bbs/listed_store.h"
#include "bbs/local_time.h"
#include "bbs/settled_file.h"
#include "bbs/store_bytes.h"

namespace bbs {

namespace {

namespace fs = std::filesystem;

// Turns Magicka's last-caller file into today's calls and takes the board's and sysop's names from
// a node's drop file. OpenMagickaStore goes through the node directories by number until one
// dorinfo1.def parses, then reads last10v2.dat or last10.dat. MagickaLayoutOf settles the record
// width from the bytes before ParseMagickaLast10 filters, converts and sorts them. The result goes
// into a ListedStore even when a file could not be read; the first problem met is then passed on
// as the one note.
constexpr std::string_view kUsersName = "users.sq3";
constexpr std::string_view kLast10V2Name = "last10v2.dat";
constexpr std::string_view kLast10Name = "last10.dat";
constexpr std::string_view kDorInfoName = "dorinfo1.def";
constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kNameWidth = 17;
constexpr std::size_t kLocationOffset = 17;
constexpr std::size_t kLocationWidth = 33;
// The records are packed, so the time follows the two texts directly, 17 + 33 = 50, with no
// alignment gap.
constexpr std::size_t kTimeOffset = 50;
// Ten records are kept; nothing of a hostile file past this is read.
constexpr std::size_t kLast10Limit = 64 << 10;
constexpr std::size_t kDorInfoLimit = 16 << 10;

std::int64_t TimeOf(std::span<const std::uint8_t> record, const MagickaLayout& layout) {
  return layout.TimeWidth == 8 ? ReadI64(record, kTimeOffset) : ReadI32(record, kTimeOffset);
}

// strlcpy leaves a NUL in both texts, and a log-on falls in this century: a
// record read with the other time_t width takes the calls' bytes for the
// time's high half, or starts inside the record before it.
bool LooksLikeRecord(std::span<const std::uint8_t> record, const MagickaLayout& layout) {
  constexpr std::int64_t kEarliest = 946684800;   // 2000-01-01
  constexpr std::int64_t kLatest = 4102444800;    // 2100-01-01
  const std::int64_t time = TimeOf(record, layout);
  return HasNul(record, kNameOffset, kNameWidth) && HasNul(record, kLocationOffset, kLocationWidth) &&
         time >= kEarliest && time < kLatest;
}

// Input shorter than one record passes, as there is nothing to fail, and a partial record at the
// end is not looked at.
bool AllRecords(std::span<const std::uint8_t> bytes, const MagickaLayout& layout) {
  for (std::size_t at = 0; at + layout.RecordSize <= bytes.size(); at += layout.RecordSize) {
    if (!LooksLikeRecord(bytes.subspan(at, layout.RecordSize), layout)) return false;
  }
  return true;
}

// The node directories node1/, node2/ ... by number.
std::vector<std::pair<unsigned, fs::path>> NodeDirectories(const fs::path& root) {
  std::vector<std::pair<unsigned, fs::path>> nodes;
  std::error_code error;
  // A root that cannot be listed gives an empty result; an error part way ends the loop and keeps
  // the directories found so far.
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Bare "node" has no number, and at most five digits may follow it, so the value cannot
    // overflow a 32-bit unsigned.
    if (!name.starts_with("node") || name.size() == 4 || name.size() > 9) continue;
    unsigned number = 0;
    const auto [stop, failed] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
    // The whole rest of the name must be digits: "node1x" stops the parse early and is passed
    // over.
    if (failed != std::errc() || stop != name.data() + name.size()) continue;
    std::error_code kind_error;
    if (it->is_directory(kind_error)) nodes.emplace_back(number, it->path());
  }
  // Directory order is unspecified, and sorting by number puts node2 before node10, which sorting
  // by name would not.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

}  // namespace

std::optional<MagickaNames> ParseMagickaDorInfo(std::string_view text) {
  std::string_view lines[3];
  for (auto& line : lines) {
    const auto end = text.find_first_of("\r\n");
    // The third line needs its line end too, so a file cut off while being written is refused and
    // the caller can try the next node.
    if (end == std::string_view::npos) return std::nullopt;  // not three whole lines
    line = TrimSpaces(text.substr(0, end));
    // CR LF counts as one line end; taken as two, it would put an empty line after each real one
    // and shift the names.
    const bool cr_lf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (cr_lf ? 2 : 1));
  }
  if (lines[0].empty()) return std::nullopt;
  MagickaNames names;
  names.BoardName = lines[0];
  names.SysopName = lines[1];
  if (!lines[2].empty()) {
    // The space goes in only between two names, so a sysop with just a last name gets no leading
    // blank.
    if (!lines[1].empty()) names.SysopName += ' ';
    names.SysopName += lines[2];
  }
  return names;
}

MagickaLayout MagickaLayoutOf(std::span<const std::uint8_t> bytes, bool v2) {
  const MagickaLayout wide = v2 ? kMagickaV2Wide : kMagickaOldWide;
  const MagickaLayout narrow = v2 ? kMagickaV2Narrow : kMagickaOldNarrow;
  const bool fits_wide = bytes.size() % wide.RecordSize == 0;
  const bool fits_narrow = bytes.size() % narrow.RecordSize == 0;
  // Ten narrow v2 records are 580 bytes, no multiple of 62, so the size alone decides. An empty
  // file fits both sizes, as does 1798 bytes (29 x 62 or 31 x 58), and falls through to the check
  // of the records.
  if (fits_wide != fits_narrow) return fits_wide ? wide : narrow;
  const MagickaLayout own = sizeof(std::time_t) == 8 ? wide : narrow;
  const MagickaLayout other = sizeof(std::time_t) == 8 ? narrow : wide;
  // The other width must win outright: if both or neither read as records throughout, this
  // machine's own stays.
  if (!AllRecords(bytes, own) && AllRecords(bytes, other)) return other;
  return own;
}

std::vector<Call> ParseMagickaLast10(std::span<const std::uint8_t> bytes, const MagickaLayout& layout,
                                     std::int64_t now) {
  std::vector<std::pair<std::int64_t, Call>> found;
  for (std::size_t at = 0; at + layout.RecordSize <= bytes.size(); at += layout.RecordSize) {
    const auto record = bytes.subspan(at, layout.RecordSize);
    const std::int64_t time = TimeOf(record, layout);
    // The record check is repeated here because a layout chosen by size alone has not had its
    // records looked at.
    if (!LooksLikeRecord(record, layout) || !SameLocalDay(time, now)) continue;
    Call call;
    call.Handle = CField(record, kNameOffset, kNameWidth);
    call.Name = call.Handle;  // the log-in name, as Magicka lists its callers
    call.Location = CField(record, kLocationOffset, kLocationWidth);
    call.LogOn = ClockText(ToLocal(time));
    if (layout.HasCalls) {
      // The count sits right after the time, at 58 with an 8-byte time and at 54 with a 4-byte
      // one.
      const std::int32_t calls = ReadI32(record, kTimeOffset + layout.TimeWidth);
      call.Times = calls;
      call.FirstCall = calls == 1;
    }
    found.emplace_back(time, call);
  }
  // Stable, so calls logged in the same second keep their order in the file.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Call> calls;
  calls.reserve(found.size());
  for (auto& entry : found) calls.push_back(std::move(entry.second));
  return calls;
}

bool LooksLikeMagicka(const std::string& root) {
  const fs::path base(root);
  std::error_code error;
  return fs::is_regular_file(base / kUsersName, error) &&
         (fs::is_regular_file(base / kLast10V2Name, error) || fs::is_regular_file(base / kLast10Name, error)) &&
         !NodeDirectories(base).empty();
}

std::unique_ptr<Store> OpenMagickaStore(const StoreContext& context) {
  const fs::path root(context.root);
  std::optional<std::string> note;
  MagickaNames names;
  bool named = false;
  for (const auto& [number, directory] : NodeDirectories(root)) {
    const SettledFile dorinfo = ReadSettledFile(directory / kDorInfoName, kDorInfoLimit);
    if (dorinfo.outcome != SettledFile::Outcome::Read) continue;
    if (const auto parsed = ParseMagickaDorInfo(dorinfo.bytes)) {
      names = *parsed;
      named = true;
      break;
    }
  }
  if (!named) note = "Magicka: no node<N>/" + std::string(kDorInfoName) + " in " + root.string() + " names the board";

  std::vector<Call> calls;
  std::error_code error;
  // The newer file wins when both exist. With neither there, the newer name is still chosen, so
  // the read fails on that path and the note is about it.
  const bool v2 = fs::exists(root / kLast10V2Name, error) || !fs::exists(root / kLast10Name, error);
  const fs::path last10_path = root / (v2 ? kLast10V2Name : kLast10Name);
  const SettledFile last10 = ReadSettledFile(last10_path, kLast10Limit);
  if (last10.outcome == SettledFile::Outcome::Read) {
    const auto bytes = AsBytes(last10.bytes);
    calls = ParseMagickaLast10(bytes, MagickaLayoutOf(bytes, v2), context.now);
  } else if (!note) {
    // Only when the names were found; otherwise the earlier note stands.
    note = UnreadableNote("Magicka", last10_path, last10);
  }
  if (note && context.note) context.note(*note);
  return std::make_unique<ListedStore>(names.BoardName, names.SysopName, std::move(calls));
}

}  // namespace bbs
