// Start-up, the command line, and the help and syntax screens.
#pragma once

#include <optional>
#include <string_view>

#include "drop/drop_file.h"

namespace app {

// The program: kit start-up, then the help screen, the syntax screen or the
// door, by the command line. Ends only through the process exit. `drop_file`:
// the one start-up chose and read; none: DORINFO1.DEF in the BBS directory.
[[noreturn]] void Main(std::optional<drop::DropFile> drop_file);
[[noreturn]] void Main();

// True for the exact forms "-ALIAS" and "-alias".
bool IsAliasSwitch(std::string_view argument);

// Straight to the console, before any session exists.
void ShowHelpScreen();
// The syntax screen, also straight to the console; the tone sweep follows it.
void ShowSyntaxScreen();
// Rising tones until a local key has been seen waiting after three sweeps; the key stays unread.
void ToneSweep();

}  // namespace app
