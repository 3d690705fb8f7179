// Believable callers for the sample install roots.
#include "tools/sample_callers.h"


#include "bbs/local_time.h"

namespace tools {

// Supplies a fixed table of sample callers and spreads log-on times over the part of the day
// already past. The table is static, so the span stays valid after the return, while the list
// without the sysop is a copy the caller owns. TodaysTimes works from a count alone and knows
// nothing of the table.
std::span<const SampleCaller> TodaysSampleCallers() {
  static constexpr SampleCaller kCallers[] = {
      {"Zeus", "Zoltan Varga", "Budapest, HU", 1, 211},
      {"Nightowl", "Mary O'Brien", "Galway, IE", 2, 37},
      {"Blackjack", "Jack Thorne", "Austin, TX", 1, 118},
      {"Pixelpusher", "Lena M\xC3\xBCller", "M\xC3\xBCnchen, DE", 3, 64},
      {"Cyberia", "Ana Lu\xC3\xADsa Costa", "Porto, PT", 2, 9},
      {"Wombat", "Bruce Kerr", "Ballarat, AU", 1, 452},
      {"Ripcord", "Sam Okafor", "Lagos, NG", 4, 0},
      {"Fran\xC3\xA7ois", "Fran\xC3\xA7ois L\xC3\xA9vesque", "Qu\xC3\xA9" "bec, CA", 2, 73},
      {"Dial-Tone", "Pete Rasmussen", "Aarhus, DK", 3, 26},
      {"Sysop", "Halvard Berg", "Bergen, NO", 1, 1290, true},
      {"Moondog", "Ray Castillo", "Tucson, AZ", 2, 5},
      {"Quasar", "Yuki Tanaka", "Sapporo, JP", 4, 88},
      {"Hex", "Grete Lund", "Malm\xC3\xB6, SE", 1, 143},
      {"Bitflip", "Tom\xC3\xA1\xC5\xA1 Nov\xC3\xA1k", "Brno, CZ", 3, 0},
      {"Lamplighter", "Elsie Morgan", "Cardiff, UK", 2, 17},
  };
  return kCallers;
}

std::vector<SampleCaller> TodaysSampleCallersButTheSysop() {
  std::vector<SampleCaller> callers;
  for (const SampleCaller& caller : TodaysSampleCallers()) {
    // One row is marked as sysop, so 14 remain, in table order.
    if (!caller.sysop) callers.push_back(caller);
  }
  return callers;
}

std::int64_t LocalMidnight(std::int64_t now) { return bbs::LocalDayBounds(now).first; }

std::vector<std::int64_t> TodaysTimes(std::int64_t now, std::size_t count) {
  const std::int64_t midnight = LocalMidnight(now);
  std::vector<std::int64_t> times;
  for (std::size_t i = 0; i < count; ++i) {
    // Dividing by count + 1 keeps the times off both ends: with 36,000 seconds gone and a count of
    // 3 they fall 9,000, 18,000 and 27,000 after midnight. Multiplying first avoids losing the
    // remainder early. Just after midnight several times may coincide.
    times.push_back(midnight + (now - midnight) * static_cast<std::int64_t>(i + 1) / static_cast<std::int64_t>(count + 1));
  }
  return times;
}

}  // namespace tools
