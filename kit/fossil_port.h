// The session's FOSSIL port: the number the driver knows it by, and its input status.
#pragma once

#include <cstdint>

namespace kit {

// The FOSSIL port for DX: the low 16 bits of ComPort - 1 (COM1 is port 0); any
// ComPort, also 0 or negative, gives a defined value.
std::uint16_t FossilPort();
// The driver's status for FossilPort says a character is waiting; nothing is read.
// No session guard and no test of the rate: for a remote session only.
bool PortInputWaiting();

}  // namespace kit
