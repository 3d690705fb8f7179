// The ends of a session: EndSession and the three handlers that call it.
#pragma once

#include "platform/pascal_text.h"

namespace kit {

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
platform::Text TimeLeftText();

}  // namespace kit
