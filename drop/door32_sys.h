// DOOR32.SYS, the drop file of today's BBSes: eleven lines.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "drop/drop_file.h"

namespace drop {

inline constexpr std::string_view kDoor32FileName = "DOOR32.SYS";
inline constexpr std::size_t kDoor32LineCount = 11;

// `upper_name` in upper case.
bool IsDoor32Name(std::string_view upper_name);

// The lines (missing ones read as empty; numbers may carry spaces around them)
// to what the door takes: comm type, handle, rate, board, real name, handle,
// minutes, emulation and node. The session goes to COM1, the handle being the
// BBS's socket and not a port number; comm type 0 or rate 0 is a local session
// unless a line is given, and a remote one with no rate shows 38400; RIP and
// MaxGraphics are ANSI.
DropFile ParseDoor32Sys(std::span<const Text> lines);

}  // namespace drop
