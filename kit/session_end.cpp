// The ends of a session: the port released, the status row blanked, the process ended.
#include "kit/session_end.h"

#include <cstdint>
#include <cstdlib>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/fossil_port.h"
#include "kit/kit_constants.h"
#include "kit/output.h"
#include "kit/status_line.h"
#include "kit/text_helpers.h"
#include "platform/fossil.h"
#include "platform/process.h"
#include "platform/services.h"

namespace kit {
namespace {

// Takes a session from its last message to the end of the process. The handlers for lost carrier,
// idle timeout and time limit each write their message and then call EndSession, which releases
// the port, blanks the status row, runs the hook and exits. None of them returns, so code after
// such a call is not reached.
constexpr std::uint32_t kFlushSettleMilliseconds = 500;
constexpr std::uint8_t kPlainForeground = 7;

}  // namespace

void EndSession() {
  const platform::Services& services = platform::Installed();
  // The order matters: the driver is told to send what it holds and given half a second before the
  // port is released, or the last message could be cut off.
  if (DoorSession.BaudRate != 0 && DoorSession.FossilActive) {
    services.fossil->FlushOutput(FossilPort());
    services.clock->Delay(kFlushSettleMilliseconds);
    services.fossil->Deinitialise(FossilPort());
  }
  if (DoorSession.StatusRow != 0) {
    PutScreenText(1, DoorSession.StatusRow, Replicate(platform::kScreenColumns, " "), kBlankRowColour);
  }
  services.console->SetForeground(kPlainForeground);
  // Runs with the port already released, and before ExitCode is read, so the hook can still change
  // the exit code.
  if (DoorSession.SessionEndHook) DoorSession.SessionEndHook();
  platform::ExitProcess(DoorSession.ExitCode);
}

void OnCarrierLost() {
  // Nobody is left to hear the message, and the port must not be waited on.
  DoorSession.FossilActive = false;
  // Written to the console directly, since SendLine would also transmit to the caller.
  platform::Console& console = *platform::Installed().console;
  console.SetForeground(kWarningColour);
  console.Write("\r\n* Lost Carrier!");
  console.WriteLineEnd();
  EndSession();
}

void OnInactivity() {
  SetColour(kWarningColour);
  SendLine("\r\n* Keyboard inactivity timeout!", 1);
  EndSession();
}

void OnTimeLimit() {
  SetColour(kWarningColour);
  SendLine(TimeLeftText(), 1);
  SendLine("\r\n* Daily time limit has been exceeded!", 1);
  EndSession();
}

Text TimeLeftText() {
  // Held in 64 bits so that even the lowest 32-bit count has a magnitude. The sign is written
  // apart from the digits: -75 gives "-00:01:15", and 3725 gives "01:02:05".
  const std::int64_t seconds = DoorSession.SecondsLeft;
  const std::int64_t magnitude = std::llabs(seconds);
  Text text = seconds < 0 ? Text("-") : Text();
  text += TwoDigits(static_cast<std::int32_t>(magnitude / 3600));
  text += ':';
  text += TwoDigits(static_cast<std::int32_t>(magnitude % 3600 / 60));
  text += ':';
  text += TwoDigits(static_cast<std::int32_t>(magnitude % 60));
  return text;
}

}  // namespace kit
