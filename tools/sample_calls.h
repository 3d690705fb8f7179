// The sample's board, sysop and callers, for the writers of each kind's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sample {

// One caller of the sample day. Texts are CP437, as the RemoteAccess sample holds them.
struct Call {
  std::string name;
  std::string handle;
  std::string location;
  std::uint16_t node = 1;
  std::uint32_t rate = 0;  // 0: a local log-on
  std::int32_t times = 1;
  int log_on_minute = 0;    // minutes after local midnight
  int log_off_minute = -1;  // -1: still online
  bool hidden = false;      // asked to stay off caller lists
};

struct Bbs {
  std::string board;
  std::string sysop;
  std::vector<std::string> drop_file_lines;  // DORINFO1.DEF, written into each root
  std::vector<Call> calls;                   // in log-on order
  std::int64_t midnight = 0;                 // Unix seconds of the sample day's local midnight
};

// The install root of Synchronet: ctrl/main.ini, data/logon.jsonl, data/logs/MMDDYY.lol.
void WriteSynchronetSample(const Bbs& bbs, const std::filesystem::path& root);
// The install root of ENiGMA½: package.json, config/config.hjson, db/user.sqlite3, db/system.sqlite3.
void WriteEnigmaSample(const Bbs& bbs, const std::filesystem::path& root);

// Writes `bytes` to `file`, throwing std::runtime_error when it cannot.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace sample
