// Colour selection on both sides of the session.
#pragma once

#include <cstdint>

namespace kit {

void SetColour(std::uint8_t colour);
void SetBackground(std::uint8_t background);

}  // namespace kit
