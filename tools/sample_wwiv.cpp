// The WWIV sample: config.json, wwiv.ini and laston.txt's eight lines, two of
// them yesterday's. WWIV writes no line for an SL 255 log-on, so the sysop's
// calls are not here.
#include "tools/sample_wwiv.h"

#include "bbs/text.h"
#include "tools/sample_callers.h"
#include "tools/store_records.h"

namespace tools {

// Builds a sample root with config.json, wwiv.ini, an instance's temp directory and
// gfiles/laston.txt. Two fixed log-ons from before midnight come first, then six taken from the
// end of the caller list, all joined in one string. The caller number carries on across both
// loops, from 7300 to 7307.
void WriteWwivSample(const std::filesystem::path& root, std::int64_t now) {
  WriteBytes(root / "config.json", WwivConfigJson("WWIV Sample BBS", "Halvard Berg", "SYSPASS"));
  WriteBytes(root / "wwiv.ini", "[WWIV]\nNUM_INSTANCES = 4\nSPAWNOPT[TIMED] = NOHUP\n");
  std::filesystem::create_directories(root / "e" / "1" / "temp");
  const auto callers = TodaysSampleCallersButTheSysop();
  const std::int64_t midnight = LocalMidnight(now);
  std::string file;
  long number = 7300;
  for (const int hours_back : {6, 1}) {
    WwivLogOn log_on;
    log_on.caller_number = number++;
    log_on.name_and_number = "NIGHT SHIFT #44";
    log_on.when = midnight - hours_back * 3600;
    log_on.city = "Oslo";
    log_on.country = "NOR";
    file += WwivLastOnLine(log_on);
  }
  const std::size_t today = 6;
  const auto times = TodaysTimes(now, today);
  for (std::size_t i = 0; i < today; ++i) {
    const SampleCaller& sample = callers[callers.size() - today + i];
    std::string upper = bbs::Utf8ToCp437(sample.handle).String();
    // Only ASCII a to z change; CP437 bytes above 127 stay as they are, whatever the locale.
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    WwivLogOn log_on;
    log_on.caller_number = number++;
    log_on.name_and_number = upper + " #" + std::to_string(10 + i);
    log_on.when = times[i];
    const std::string place = bbs::Utf8ToCp437(sample.location).String();
    const auto comma = place.find(", ");
    log_on.city = place.substr(0, comma);
    // "Oslo, NO" splits into Oslo and NO. Without a comma, find gives npos, so substr above keeps
    // the whole place as the city and the country is left empty.
    log_on.country = comma == std::string::npos ? "" : place.substr(comma + 2);
    log_on.speed = i % 3 == 2 ? "SSH" : "TELNET";
    log_on.calls_today = 1;
    file += WwivLastOnLine(log_on);
  }
  WriteBytes(root / "gfiles" / "laston.txt", file);
}

}  // namespace tools
