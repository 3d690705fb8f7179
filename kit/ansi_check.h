// The ANSI check: whether the caller's terminal answers a cursor-position request.
#pragma once

#include <cstdint>

namespace kit {

// DetectAnsi waits at least this long for the terminal's answer, however fast its
// polls run: an internet caller's round trip and the telnet negotiation at the
// start of a connection take far longer than the polls on a fast host.
inline constexpr std::int64_t kAnsiDetectMinimumWaitMilliseconds = 3000;
// Sleep between the polls made beyond the counted ones.
inline constexpr std::uint32_t kAnsiDetectIdleMilliseconds = 50;

// Sends the cursor-position request; true once ESC, '[' and 'R' have come back within
// AnsiDetectPolls polls or kAnsiDetectMinimumWaitMilliseconds, whichever ends later.
// Before the session is open: DoorError 1, false.
bool DetectAnsi();

}  // namespace kit
