// DORINFO<x>.DEF, the drop file RemoteAccess and its kin write: twelve lines.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "drop/drop_file.h"

namespace drop {

inline constexpr std::string_view kDorinfo1FileName = "DORINFO1.DEF";
inline constexpr std::size_t kDorinfoLineCount = 12;

// "DORINFO", one to three characters for the node, ".DEF"; `upper_name` in upper case.
bool IsDorinfoName(std::string_view upper_name);

// The lines read whole (fewer than twelve when a malformed line cut the file
// short) to what the door takes, each field from its own line as DOS doors
// read it: the port is the fourth character of line 4 alone, the rate what
// comes before the first space of line 5, the name lines 7 and 8 (35
// characters), the graphics value the low 8 bits of line 10, the minutes line
// 12. The board and sysop come from lines 1 to 3, once all three were read.
DropFile ParseDorinfo(std::span<const Text> lines);

}  // namespace drop
