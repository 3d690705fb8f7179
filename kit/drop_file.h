// The drop file reader.
#pragma once

#include <string_view>

#include "platform/door32_sys.h"
#include "platform/drop_file_search.h"
#include "platform/pascal_text.h"

namespace kit {

// The drop file the BBS writes for every door run.
constexpr std::string_view kDropFileName = "DORINFO1.DEF";

// Reads the drop file from `directory` (put directly in front of the file name).
// Each field is stored as its line is read; no file: DoorError 9, the record unchanged;
// a file that ends early takes the I/O error exit.
void ReadDropFile(const platform::Text& directory);

// Reads the drop file that start-up chose, in its format; DoorError 9 when it
// does not open or is malformed, as for a missing DORINFO1.DEF, with a note
// for the sysop saying why.
void ReadChosenDropFile(const platform::DropFileChoice& choice);

// DOOR32.SYS's values into the session: the name, the handle as alias, the rate
// (local for comm type 0 or rate 0 unless `line_given`), the graphics mode
// (RIP and MaxGraphics as ANSI) and the time left. The port is COM1: the
// handle is the BBS's socket, not a port number.
void ApplyDoor32Sys(const platform::Door32Sys& values, bool line_given);

}  // namespace kit
