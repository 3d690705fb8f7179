// The Magicka sample: last10v2.dat's ten records (two of them yesterday's),
// a users database and the nodes' dorinfo1.def. Magicka writes no record for
// the sysop, so none is here.
#include "tools/sample_magicka.h"

#include <ctime>

#include "bbs/text.h"
#include "tools/sample_callers.h"
#include "tools/store_records.h"

namespace tools {

void WriteMagickaSample(const std::filesystem::path& root, std::int64_t now) {
  const int time_width = static_cast<int>(sizeof(std::time_t));
  for (const char* node : {"node1", "node2"}) {
    WriteBytes(root / node / "dorinfo1.def",
               MagickaDorInfo("Magicka Sample BBS", "Halvard", "Berg", "NIGHT", "SHIFT", "Oslo, NO"));
  }
  WriteMagickaUsers(root / "users.sq3");

  const auto callers = TodaysSampleCallersButTheSysop();
  const std::int64_t midnight = LocalMidnight(now);
  std::string file;
  for (const int hours_back : {4, 1}) {
    file += EncodeMagickaCaller({"NightShift", "Oslo, NO", midnight - hours_back * 3600, 302}, true, time_width);
  }
  const std::size_t today = 8;
  const auto times = TodaysTimes(now, today);
  for (std::size_t i = 0; i < today; ++i) {
    const SampleCaller& sample = callers[callers.size() - today + i];
    file += EncodeMagickaCaller({bbs::Utf8ToCp437(sample.handle).String(), bbs::Utf8ToCp437(sample.location).String(),
                                 times[i], sample.earlier_calls + 1},
                                true, time_width);
  }
  WriteBytes(root / "last10v2.dat", file);
}

}  // namespace tools
