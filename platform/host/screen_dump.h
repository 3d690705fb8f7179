// The screen image file written at every end of the process.
#pragma once

#include <optional>
#include <string>

#include "platform/console.h"

namespace platform::host {

// Names the file that receives the screen image at every end of the process.
inline constexpr char kScreenDumpVariable[] = "DOOR_SCREEN_DUMP";

// Writes the 4000 bytes of screen memory (character, attribute, row by row) to
// the file, replacing it. Returns 0 or the host's errno.
int WriteScreenDump(const Console& console, const std::string& path);

// Writes the dump when `path` (DOOR_SCREEN_DUMP's value, read at start-up)
// names a file; unset or empty, nothing is written. Returns a line for the
// sysop when that failed, else empty.
std::string WriteScreenDumpIfAsked(const Console& console, const std::optional<std::string>& path);

}  // namespace platform::host
