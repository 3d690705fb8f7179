// Session open and close, the session clock and the handlers that end a session.
#pragma once

#include <cstdint>

#include "kit/door_session.h"
#include "platform/clock.h"

namespace kit {

// The FOSSIL port for DX: the low 16 bits of ComPort - 1 (COM1 is port 0); any
// ComPort, also 0 or negative, gives a defined value.
std::uint16_t FossilPort();

void OpenSession(std::int32_t port, std::int32_t rate, const Text& name, const Text& alias,
                 std::int32_t seconds, kit::GraphicsMode mode, std::uint8_t status_row);
void OpenSessionFromDropFile(std::uint8_t status_row);
// Seconds that grow by one each real second; only differences mean anything.
std::int32_t SessionClock();
// The DOS calendar count: seconds since 1980 in 365-day years without leap days,
// wrapping in 32 bits. A month outside 1-12 counts as January.
std::int32_t DosClockSeconds(const platform::DosDate& date, const platform::DosTime& time);
[[noreturn]] void EndSession();
[[noreturn]] void OnCarrierLost();
[[noreturn]] void OnInactivity();
[[noreturn]] void OnTimeLimit();
Text TimeLeftText();

}  // namespace kit
