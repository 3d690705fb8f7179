// The Mystic sample: mystic.dat and callers.dat's ten records, two of them
// yesterday's. Mystic writes no record for an invisible log-on, so none is here.
#include "tools/sample_mystic.h"

#include "bbs/text.h"
#include "tools/sample_callers.h"
#include "tools/store_records.h"

namespace tools {

// Builds a sample root holding mystic.dat, an empty temp1 directory and data/callers.dat. The
// caller records are gathered in one string and written in a single call at the end, yesterday's
// two first and today's eight after them. One counter runs through both loops, so the call numbers
// go from 4100 to 4109 without a gap.
void WriteMysticSample(const std::filesystem::path& root, std::int64_t now) {
  WriteBytes(root / "mystic.dat", EncodeMysticConfig("1.10 A11", "Mystic Sample BBS", "Halvard Berg", "SECRETPW"));
  std::filesystem::create_directories(root / "temp1");
  const auto callers = TodaysSampleCallers();
  const std::int64_t midnight = LocalMidnight(now);
  std::string file;
  std::int32_t number = 4100;
  for (const int hours_back : {5, 2}) {
    MysticCaller caller;
    caller.when = midnight - hours_back * 3600;
    caller.node = 2;
    caller.call_number = number++;
    caller.handle = "Night Shift";
    caller.city = "Oslo, NO";
    caller.ip_address = "198.51.100.23";
    caller.host_name = "dialup-23.example.net";
    caller.email = "nightshift@example.net";
    file += EncodeMysticCaller(caller);
  }
  // Mystic keeps ten: the last eight of today's.
  const std::size_t today = 8;
  const auto times = TodaysTimes(now, today);
  for (std::size_t i = 0; i < today; ++i) {
    // Reads the tail of the list: with 12 callers, i = 0 takes index 4 and i = 7 takes index 11.
    // The list must hold at least eight, as the subtraction is unsigned.
    const SampleCaller& sample = callers[callers.size() - today + i];
    MysticCaller caller;
    caller.when = times[i];
    caller.new_user = sample.earlier_calls == 0;
    caller.node = static_cast<std::uint8_t>(sample.node);
    caller.call_number = number++;
    // Converted before encoding, because the record's field limits count CP437 bytes, not UTF-8
    // ones.
    caller.handle = bbs::Utf8ToCp437(sample.handle).String();
    caller.city = bbs::Utf8ToCp437(sample.location).String();
    caller.ip_address = "203.0.113." + std::to_string(10 + i);
    caller.host_name = "host" + std::to_string(i) + ".example.org";
    caller.email = std::string(sample.handle) + "@example.org";
    file += EncodeMysticCaller(caller);
  }
  WriteBytes(root / "data" / "callers.dat", file);
}

}  // namespace tools
