#pragma once

#include <cstdint>

namespace kit {

std::uint8_t WaitKey();
std::uint8_t PollKey();
bool KeyWaiting();
bool RemoteCharWaiting();
void PurgeInput();
void FlushOutput();
bool DetectAnsi();

}  // namespace kit
