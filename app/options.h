// The door's own options beside the host's: --bbs and --log, one row each.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace app {

struct Option {
  std::string name;          // "--bbs"
  bool takes_value = false;
  std::string usage;         // its lines for --help, each ending in '\n', at most 80 columns
  // Puts the value into State; false, with one line in `error`, for a bad value.
  bool (*Apply)(const std::string& value, std::string& error) = nullptr;
};

// Every option of the door, in the order --help lists them.
const std::vector<Option>& Options();

// The options as given (name and value, in order) into State; false, with one
// line in `error`, at the first bad one.
bool ApplyOptions(const std::vector<std::pair<std::string, std::string>>& given, std::string& error);

// For a door run: with --bbs given, BBSDIR (DOS-style, through `files`) must
// hold that kind's files; false, with one line in `error`, when it does not.
bool CheckChosenKind(const platform::Files& files, const std::string& bbs_directory, std::string& error);

}  // namespace app
