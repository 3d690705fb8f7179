// The ANSI check: the cursor-position request, and polls for its answer.
#include "kit/ansi_check.h"

#include <cstdint>

#include "kit/ansi_encoder.h"
#include "kit/door_session.h"
#include "kit/keys.h"
#include "kit/kit_constants.h"
#include "kit/output.h"
#include "kit/status_line.h"
#include "platform/services.h"

namespace kit {

bool DetectAnsi() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return false;
  bool escape_seen = false;
  bool bracket_seen = false;
  bool r_seen = false;
  const bool release_time_slices = DoorSession.ReleaseTimeSlices;
  DoorSession.ReleaseTimeSlices = false;
  // The backspaces take the cursor back over what a terminal without ANSI shows of it.
  SendRemoteOnly(AnsiCursorPositionRequest() + "\b\b\b\b", 0);

  platform::Clock& clock = *platform::Installed().clock;
  const std::int64_t started_ms = clock.MonotonicMilliseconds();
  // Wide enough that the count ends even with the largest poll setting.
  std::int32_t polls = 0;
  for (;;) {
    const PolledInput polled = PollInput();
    const std::uint8_t ch = polled.key;
    if (ch == kEscape) escape_seen = true;
    if (ch == '[') bracket_seen = true;
    if (ch == 'R') r_seen = true;
    if (escape_seen && bracket_seen && r_seen) break;
    ++polls;
    if (polls <= DoorSession.AnsiDetectPolls) {
      // Polls run far faster than a terminal answers: between two that found
      // nothing, sleep on the inputs, at most until the minimum wait is over.
      if (!polled.input_found) clock.PauseForInput(started_ms + kAnsiDetectMinimumWaitMilliseconds);
    } else {
      // The counted polls are used up: go on until the minimum wait has passed,
      // sleeping between polls while nothing has arrived.
      if (clock.MonotonicMilliseconds() - started_ms >= kAnsiDetectMinimumWaitMilliseconds) break;
      if (!KeyWaiting()) clock.IdleWait(kAnsiDetectIdleMilliseconds);
    }
  }

  DoorSession.ReleaseTimeSlices = release_time_slices;
  return escape_seen && bracket_seen && r_seen;
}

}  // namespace kit
