// Fuzzes the byte parsers of the Mystic, WWIV, Magicka and Talisman stores:
// clock texts well formed, no more rows than records, Magicka's rows in time
// order, no colour code left in a WWIV field.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/magicka_store.h"
#include "bbs/mystic_store.h"
#include "bbs/talisman_store.h"
#include "bbs/wwiv_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// 2026-12-25 12:00 UTC: the fuzzer's bytes make their own "today" around it.
constexpr std::int64_t kNow = 1798200000;

// The length is tested first, so the indexing after it cannot run past a short text. Only the
// shape is checked: 99:99 would pass.
bool IsClockText(const platform::PascalText<5>& text) {
  const std::string_view clock = text.View();
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return clock.size() == 5 && digit(clock[0]) && digit(clock[1]) && clock[2] == ':' && digit(clock[3]) &&
         digit(clock[4]);
}

// The limit is an upper bound, so a parser may drop records it cannot use but may not make rows
// up.
void CheckRows(const std::vector<bbs::Call>& calls, std::size_t most) {
  fuzz_support::Require(calls.size() <= most, "no more rows than whole records or lines");
  for (const bbs::Call& call : calls) fuzz_support::Require(IsClockText(call.LogOn), "a log-on is HH:MM");
}

// Stripping a text that holds no code leaves its length alone, so a shorter result means a code
// was still there.
bool HoldsColourCode(std::string_view text) {
  return bbs::StripWwivColours(text).size() != text.size();
}

}  // namespace

// Runs once, before the first input. The fixed zone makes local clock texts the same on every
// machine, and the order check on Magicka's rows relies on it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The division rounds down, so a cut-off record at the end allows no row: two and a half records
  // allow two.
  CheckRows(bbs::ParseMysticCallers(bytes, kNow), size / bbs::kMysticCallerSize);
  (void)bbs::MysticCallersSettled(bytes);
  // Bytes that give no names are a valid outcome; the lengths are checked only when there is a
  // result.
  if (const auto names = bbs::ParseMysticConfig(bytes)) {
    fuzz_support::Require(names->BoardName.Length() <= 30 && names->SysopName.Length() <= 30,
                          "Mystic's names stay in their String[30]");
  }

  const std::vector<bbs::Call> wwiv = bbs::ParseWwivLastOn(text, kNow);
  // Only ended lines count: "a\nb" allows one row, not two.
  CheckRows(wwiv, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  for (const bbs::Call& call : wwiv) {
    fuzz_support::Require(!call.Online && call.LogOff.Empty() && !call.Node && !call.Times,
                          "laston.txt has no node, log-off or count");
    fuzz_support::Require(!HoldsColourCode(call.Handle.View()) && !HoldsColourCode(call.Location.View()) &&
                              !HoldsColourCode(call.Connection.View()),
                          "no colour code left in a field");
  }
  (void)bbs::ParseWwivConfigJson(text);
  (void)bbs::ParseWwivConfigDat(text);

  // The same bytes are read under both layouts, whichever they resemble.
  for (const bool v2 : {true, false}) {
    const bbs::MagickaLayout layout = bbs::MagickaLayoutOf(bytes, v2);
    const std::vector<bbs::Call> magicka = bbs::ParseMagickaLast10(bytes, layout, kNow);
    // The layout's record size is the divisor, so it must not be zero for any input.
    CheckRows(magicka, size / layout.RecordSize);
    // Unix times under UTC: their order is their clock texts' order.
    fuzz_support::Require(std::is_sorted(magicka.begin(), magicka.end(),
                                         [](const bbs::Call& a, const bbs::Call& b) {
                                           // Comparing as text works because CheckRows has already
                                           // required five characters with two-digit hours:
                                           // "09:59" sorts before "10:00". Equal times pass too.
                                           return a.LogOn.View() < b.LogOn.View();
                                         }),
                          "Magicka's rows in log-on order");
    for (const bbs::Call& call : magicka) {
      fuzz_support::Require(call.Times.has_value() == v2, "a count only from last10v2.dat");
      // Without a count the comparison with 1 is false, so rows of the older layout may not be
      // marked as first calls at all.
      fuzz_support::Require(!call.FirstCall || call.Times == 1, "New! only on a first call");
    }
  }
  (void)bbs::ParseMagickaDorInfo(text);
  (void)bbs::ParseTalismanIni(text);
  return 0;
}
