// Session open and close, the session clock and the handlers that end a session.
#pragma once

#include <cstdint>

#include "kit/door_session.h"
#include "platform/clock.h"

namespace kit {

// The FOSSIL port for DX: the low 16 bits of ComPort - 1 (COM1 is port 0); any
// ComPort, also 0 or negative, gives a defined value.
std::uint16_t FossilPort();

// COM`port` (below 1 becomes 1) at `rate` bps, 0 for a local session that makes no
// FOSSIL call; `seconds` left, above 60000 cut to 59999; `status_row` 1-based, 0 for none.
// No FOSSIL driver answers: DoorError 2 and the session opens all the same.
void OpenSession(std::int32_t port, std::int32_t rate, const Text& name, const Text& alias,
                 std::int32_t seconds, kit::GraphicsMode mode, std::uint8_t status_row);
// OpenSession with the port, rate, names, time and mode that ReadDropFile stored.
void OpenSessionFromDropFile(std::uint8_t status_row);
// Seconds that grow by one each real second; only differences mean anything.
std::int32_t SessionClock();
// The DOS calendar count: seconds since 1980 in 365-day years without leap days,
// wrapping in 32 bits. A month outside 1-12 counts as January.
std::int32_t DosClockSeconds(const platform::DosDate& date, const platform::DosTime& time);
// Releases a remote port still active, blanks the status row, runs SessionEndHook and
// ends the process with ExitCode. Needs no open session.
[[noreturn]] void EndSession();
// The default CarrierLostHook: the message on the local console only, the port left alone.
[[noreturn]] void OnCarrierLost();
// The idle limit is reached: the timeout message in light red to both sides, then EndSession.
[[noreturn]] void OnInactivity();
// No time is left: the time and the limit message in light red to both sides, then EndSession.
[[noreturn]] void OnTimeLimit();
// SecondsLeft as HH:MM:SS, "-" in front when negative; 100 hours or more take more digits.
Text TimeLeftText();

}  // namespace kit
