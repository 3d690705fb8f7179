// The drop file reader.
#pragma once

#include <string_view>

#include "drop/dorinfo.h"
#include "drop/drop_file.h"
#include "platform/pascal_text.h"

namespace kit {

// The drop file the BBS writes for every door run.
constexpr std::string_view kDropFileName = drop::kDorinfo1FileName;

// Reads the drop file from `directory` (put directly in front of the file name)
// and applies it; no file: DoorError 9, the record unchanged; a read that
// fails takes the I/O error exit.
void ReadDropFile(const platform::Text& directory);

// The drop file ReadDropFile reads, as read, not yet applied.
drop::DropFile DropFileIn(const platform::Text& directory);

// A drop file as read into the session: DoorError 9 when it did not open or is
// malformed (with a note for the sysop, unless it is a DORINFO1.DEF that
// start-up did not choose and did not find), the I/O error exit for a read
// that failed, else the port, rate, name, alias, graphics mode and time left.
// Every field but DoorError keeps its value on a failure.
void ApplyDropFile(const drop::DropFile& file);

}  // namespace kit
