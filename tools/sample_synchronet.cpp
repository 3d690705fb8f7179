// The Synchronet sample: the files its stock log-on and log-off write.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>

#include "tools/sample_calls.h"

namespace sample {

namespace {

// Turns a Bbs and its calls into main.ini, DORINFO1.DEF, a JSON log-on file and a log-off file
// named after the day. One loop over the calls fills two strings, and a call can add to both, to
// either or to neither. Both strings are written only after the loop, through WriteFile, which
// replaces what was there.
std::string Json(const std::string& bytes) {
  // Synchronet's strings are CP437 bytes as they stand, not UTF-8.
  std::string json = "\"";
  for (const char c : bytes) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

// Minutes count from midnight and may pass 1440: 1450 wraps to 00:10.
std::string Clock(int minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
  return text;
}

// The test for 3 comes first, so node 15 gives SSH and node 5 gives RLogin.
std::string Protocol(const Call& call) { return call.node % 3 == 0 ? "SSH" : call.node % 5 == 0 ? "RLogin" : "Telnet"; }

}  // namespace

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteSynchronetSample(const Bbs& bbs, const std::filesystem::path& root) {
  WriteFile(root / "ctrl/main.ini", "name=" + bbs.board + "\noperator=" + bbs.sysop + "\n\n[dir]\ndata=../data/\n");
  std::string drop_file;
  for (const std::string& line : bbs.drop_file_lines) drop_file += line + "\r\n";
  WriteFile(root / "DORINFO1.DEF", drop_file);

  std::string log_ons;
  std::string log_offs;
  for (const Call& call : bbs.calls) {
    // A negative log-off minute means no log-off line; the call can still get its log-on line
    // below.
    if (call.log_off_minute >= 0) {
      char line[160];
      // The duration uses the raw minutes, not the wrapped clocks, so a call from 1430 to 1450
      // shows 23:50, 00:10 and 20.
      std::snprintf(line, sizeof line, "%-25.25s %-2u %-8.8s %s %s %3d %5u %5u %3u %3u %3u\r\n",
                    call.handle.c_str(), call.node, Protocol(call).c_str(), Clock(call.log_on_minute).c_str(),
                    Clock(call.log_off_minute).c_str(), call.log_off_minute - call.log_on_minute, 0u, 0u, 0u, 0u,
                    0u);
      log_offs += line;
    }
    // Quiet callers: the log-off file has them, logon.jsonl does not.
    if (call.hidden) continue;
    log_ons += "{\"time\":" + std::to_string(bbs.midnight + call.log_on_minute * 60) + ",\"protocol\":" +
               Json(Protocol(call)) + ",\"user\":{\"alias\":" + Json(call.handle) + ",\"name\":" + Json(call.name) +
               ",\"location\":" + Json(call.location) + ",\"stats\":{\"total_logons\":" +
               std::to_string(call.times) + "}},\"node\":" + std::to_string(call.node) + "}\n";
  }
  WriteFile(root / "data/logon.jsonl", log_ons);
  const auto midnight = static_cast<std::time_t>(bbs.midnight);
  std::tm day{};
  localtime_r(&midnight, &day);
  char name[40];
  // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 gives 030524.lol.
  std::snprintf(name, sizeof name, "%02d%02d%02d.lol", day.tm_mon + 1, day.tm_mday, day.tm_year % 100);
  WriteFile(root / "data/logs" / name, log_offs);
}

}  // namespace sample
