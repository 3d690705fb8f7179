// Mystic BBS: mystic.dat's names and data/callers.dat's last log-ons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbs/call.h"
#include "bbs/store.h"

namespace bbs {

inline constexpr std::size_t kMysticCallerSize = 896;
// mystic.dat holds the names up to this offset (1.10 layout).
inline constexpr std::size_t kMysticConfigUsedSize = 1051;

struct MysticNames {
  Text BoardName;
  Text SysopName;
};

// mystic.dat's data version ("1.10 A11"), when its first bytes hold one.
std::optional<std::string> MysticDataVersion(std::span<const std::uint8_t> config);
// Whether the names are read with the 1.10 layout for this version (1.10, and
// 1.12 whose layout is taken to be the same).
bool MysticVersionKnown(const std::string& version);
// The names in mystic.dat; none when it is too short or of a version not known.
std::optional<MysticNames> ParseMysticConfig(std::span<const std::uint8_t> config);
// Whether callers.dat's bytes are whole: no record stands twice in a row, as
// one does while Mystic shifts the file in place.
bool MysticCallersSettled(std::span<const std::uint8_t> callers);
// The log-ons of `now`'s local day in callers.dat's bytes, in file order,
// which is log-on order (a local clock that went back an hour does not reorder
// them); a half-written last record and empty records are skipped. Mystic
// itself leaves invisible and local log-ons out of the file.
std::vector<Call> ParseMysticCallers(std::span<const std::uint8_t> callers, std::int64_t now);

bool LooksLikeMystic(const std::string& root);
std::unique_ptr<Store> OpenMysticStore(const StoreContext& context);

}  // namespace bbs
