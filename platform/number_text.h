// Whole numbers in text as the door's files write them.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Decimal after leading spaces and one sign, or a 32-bit hex pattern after '$'; any
// other byte, no digits, or a value outside 32 bits gives 0. Shared by the kit's
// TextToLong and the drop files' lines, which must read numbers alike.
std::int32_t LongFromText(std::string_view text);

}  // namespace platform
