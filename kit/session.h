// Session open and the session clock.
#pragma once

#include <cstdint>

#include "kit/door_session.h"
#include "platform/clock.h"

namespace kit {

// COM`port` (below 1 becomes 1) at `rate` bps, 0 for a local session that makes no
// FOSSIL call; `seconds` left, above 60000 cut to 59999; `status_row` 1-based, 0 for none.
// No FOSSIL driver answers: DoorError 2 and the session opens all the same.
void OpenSession(std::int32_t port, std::int32_t rate, const Text& name, const Text& alias,
                 std::int32_t seconds, kit::GraphicsMode mode, std::uint8_t status_row);
// OpenSession with the port, rate, names, time and mode that ReadDropFile stored.
void OpenSessionFromDropFile(std::uint8_t status_row);
// Seconds that grow by one each real second; only differences mean anything.
std::int32_t SessionClock();
// The session clock's readings and the counters charged from them wrap in 32 bits:
// the low 32 bits of `value`, as a signed count.
inline std::int32_t WrappedCount(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
// The DOS calendar count: seconds since 1980 in 365-day years without leap days,
// wrapping in 32 bits. A month outside 1-12 counts as January.
std::int32_t DosClockSeconds(const platform::DosDate& date, const platform::DosTime& time);

}  // namespace kit
