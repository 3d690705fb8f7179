// Magicka BBS: the names from a node's dorinfo1.def, the last log-ons from
// last10v2.dat (last10.dat before 0.15).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/call.h"
#include "bbs/store.h"

namespace bbs {

// The packed C record Magicka writes: name[17], location[33], time_t, and from
// 0.15 on an int of calls. Its size follows the width of the BBS's time_t.
struct MagickaLayout {
  std::size_t RecordSize = 62;
  std::size_t TimeWidth = 8;  // 8 or 4 bytes
  bool HasCalls = true;       // last10v2.dat
};

inline constexpr MagickaLayout kMagickaV2Wide{62, 8, true};
inline constexpr MagickaLayout kMagickaV2Narrow{58, 4, true};
inline constexpr MagickaLayout kMagickaOldWide{58, 8, false};
inline constexpr MagickaLayout kMagickaOldNarrow{54, 4, false};

struct MagickaNames {
  Text BoardName;
  Text SysopName;
};

// Lines 1-3 of a DORINFO1.DEF: the board, the sysop's first and last names.
std::optional<MagickaNames> ParseMagickaDorInfo(std::string_view text);
// Which of the two layouts of a file (v2 or not) its bytes are in: the one its
// size is a whole number of records of; where both or neither fit (a file
// being written), the one whose records all read as records, this machine's
// own time_t width first.
MagickaLayout MagickaLayoutOf(std::span<const std::uint8_t> bytes, bool v2);
// The log-ons of `now`'s local day, oldest first; a half-written last record is
// skipped. Magicka itself leaves the sysop out.
std::vector<Call> ParseMagickaLast10(std::span<const std::uint8_t> bytes, const MagickaLayout& layout,
                                     std::int64_t now);

bool LooksLikeMagicka(const std::string& root);
std::unique_ptr<Store> OpenMagickaStore(const StoreContext& context);

}  // namespace bbs
