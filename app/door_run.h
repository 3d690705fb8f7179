// The door run for one caller, from the drop file to the exit.
#pragma once

#include <string>

namespace app {

// The maker's network address on the closing screen.
inline constexpr std::string_view kMakerAddress = "2:250/713";

// The door for one caller, from the drop file in `bbs_directory` (given without
// a trailing backslash) to the exit; never returns.
[[noreturn]] void RunDoor(const std::string& bbs_directory);

// The screen for a remote caller whose terminal gave no ANSI answer; waits for a key.
void ShowRefusalScreen();
// The credits and the board and sysop from CONFIG.RA, on a cleared screen.
void ShowClosingScreen();

}  // namespace app
