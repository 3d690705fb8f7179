// The door run for one caller, from the drop file to the exit.
#pragma once

#include <optional>
#include <string>

#include "drop/drop_file.h"

namespace app {

// The maker's network address on the closing screen.
inline constexpr std::string_view kMakerAddress = "2:250/713";

// The door for one caller, from the drop file to the exit; never returns.
// `drop_file`: as start-up read it; none: DORINFO1.DEF in `bbs_directory`
// (given without a trailing backslash).
[[noreturn]] void RunDoor(const std::string& bbs_directory, std::optional<drop::DropFile> drop_file);

// The screen for a remote caller whose terminal gave no ANSI answer; waits for a key.
void ShowRefusalScreen();
// The credits and the board and sysop from CONFIG.RA, on a cleared screen.
void ShowClosingScreen();

}  // namespace app
