// The drop file reader.
#pragma once

#include <string_view>

#include "platform/pascal_text.h"

namespace kit {

constexpr std::string_view kDropFileName = "DORINFO1.DEF";

// Reads the drop file from `directory` (put directly in front of the file name).
void ReadDropFile(const platform::Text& directory);

}  // namespace kit
