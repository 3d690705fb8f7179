// The drop file reader.
#pragma once

#include <string_view>

#include "platform/pascal_text.h"

namespace kit {

// The drop file the BBS writes for every door run.
constexpr std::string_view kDropFileName = "DORINFO1.DEF";

// Reads the drop file from `directory` (put directly in front of the file name).
// Each field is stored as its line is read; no file: DoorError 9, the record unchanged;
// a file that ends early takes the I/O error exit.
void ReadDropFile(const platform::Text& directory);

}  // namespace kit
