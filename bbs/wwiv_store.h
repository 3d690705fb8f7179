// WWIV: config.json's names and gfiles/laston.txt's last log-ons.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/call.h"
#include "bbs/store.h"

namespace bbs {

inline constexpr std::size_t kWwivConfigDatSize = 6228;

struct WwivNames {
  Text BoardName;
  Text SysopName;
};

// The names in config.json (config.systemname, config.sysopname); none when
// the text is not such a file. Nothing else of the file is kept: the system
// password beside the names is dropped while parsing. Raw CP437 bytes in its
// strings are taken as CP437, UTF-8 is brought to CP437.
std::optional<WwivNames> ParseWwivConfigJson(std::string_view text);
// The names in the older binary config.dat (6228 bytes).
std::optional<WwivNames> ParseWwivConfigDat(std::string_view bytes);
// A text of laston.txt with its pipe colour codes ("|#1", "|09") taken out.
std::string StripWwivColours(std::string_view line);
// The log-ons of `now`'s local day (the file holds no year: its MM/DD against
// today's), in file order, which is log-on order whatever the local clock
// did; both line forms (with city or
// with language) are read, a last line with no line end is skipped as half written.
std::vector<Call> ParseWwivLastOn(std::string_view text, std::int64_t now);

bool LooksLikeWwiv(const std::string& root);
std::unique_ptr<Store> OpenWwivStore(const StoreContext& context);

}  // namespace bbs
