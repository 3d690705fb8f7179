// The input loop: keys from both sides, and the watch on time, inactivity and carrier.
#include "kit/input.h"

#include <cstdint>
#include <optional>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/kit_constants.h"
#include "kit/kit_startup.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/status_line.h"
#include "kit/text_helpers.h"
#include "platform/fossil.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr std::uint8_t kIdleColumn = 65;
constexpr std::uint8_t kTimeLeftColumn = 74;
constexpr std::int16_t kTimeFieldWidth = 6;
constexpr std::int32_t kIdleWarningSeconds = 60;   // the warning zone before the idle limit
constexpr std::int32_t kIdleShownAfterSeconds = 15;  // a caller who just typed sees 0:00
constexpr std::int32_t kTimeWarningSeconds = 60;
constexpr std::uint32_t kIdleBeepPauseMilliseconds = 500;

std::int32_t Wrapping(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Minutes and two-digit seconds, "1:15" for 75; for values of zero or more.
Text ClockText(std::int64_t seconds) {
  return LongToText(static_cast<std::int32_t>(seconds / 60)) + ":" +
         TwoDigits(static_cast<std::int32_t>(seconds % 60));
}

// A clock field stays on its own row, whatever the counters hold.
void PutClock(std::uint8_t column, Text text, std::uint8_t colour) {
  if (DoorSession.StatusRow == 0) return;
  text.Truncate(platform::kScreenColumns - column + 1u);
  PutScreenText(column, DoorSession.StatusRow, text, colour);
}

bool RemoteInputWaitingStatus() {
  return (platform::Installed().fossil->Status(FossilPort()) & platform::kStatusInputWaiting) != 0;
}

// Whether the latest pass found input waiting, taken or not.
bool input_found = false;

// True when the session clock moved since the previous pass.
bool ChargeElapsedTime() {
  const std::int32_t now = SessionClock();
  const std::int32_t elapsed = Wrapping(std::int64_t{now} - DoorSession.LastClockReading);
  DoorSession.LastClockReading = now;
  if (!DoorSession.TimeCounting) return elapsed != 0;
  DoorSession.SecondsLeft = Wrapping(std::int64_t{DoorSession.SecondsLeft} - elapsed);
  DoorSession.IdleSeconds = Wrapping(std::int64_t{DoorSession.IdleSeconds} + elapsed);
  return elapsed != 0;
}

// The monotonic moment at which the session clock reads `seconds` more than at
// the latest pass.
std::int64_t MomentOfReading(std::int64_t seconds) {
  const std::int32_t since_base =
      Wrapping(std::int64_t{DoorSession.LastClockReading} - DoorSession.ClockBaseReading);
  return DoorSession.ClockBaseMilliseconds + (std::int64_t{since_base} + seconds) * 1000;
}

// Seconds from the latest reading until the idle or the time watch acts without
// input (a warning, a limit); 0 when it acts in this pass, none when it never does.
std::optional<std::int64_t> SecondsUntilWatchesAct() {
  std::optional<std::int64_t> soonest;
  const auto consider = [&soonest](std::int64_t seconds) {
    if (!soonest || seconds < *soonest) soonest = seconds;
  };
  const std::int64_t limit = DoorSession.InactivityLimit;
  if (limit != 0) {
    const std::int64_t idle = DoorSession.IdleSeconds;
    const bool has_zone = limit >= kIdleWarningSeconds;
    const std::int64_t zone = limit - kIdleWarningSeconds;
    if (idle >= limit || (has_zone && idle >= zone && !DoorSession.IdleWarningGiven)) {
      consider(0);
    } else if (DoorSession.TimeCounting) {
      consider((has_zone && idle < zone ? zone : limit) - idle);
    }
  }
  const std::int64_t left = DoorSession.SecondsLeft;
  if (left <= 0 || (left <= kTimeWarningSeconds && !DoorSession.TimeWarningGiven)) {
    consider(0);
  } else if (DoorSession.TimeCounting) {
    consider(left > kTimeWarningSeconds ? left - kTimeWarningSeconds : left);
  }
  return soonest;
}

// What a waiting pass can tell the platform: this pass's watches have a new
// reading to show, or else the status clocks change at the next second; the
// watches act at their thresholds.
platform::WakeTimes NextWakeTimes(bool fresh_reading) {
  platform::WakeTimes wake;
  if (DoorSession.StatusRow != 0) {
    if (fresh_reading) {
      wake.clocks_change = platform::WakeTimes::kAtOnce;
    } else if (DoorSession.TimeCounting) {
      wake.clocks_change = MomentOfReading(1);
    }
  }
  if (const std::optional<std::int64_t> seconds = SecondsUntilWatchesAct()) {
    wake.door_acts = *seconds == 0 ? platform::WakeTimes::kAtOnce : MomentOfReading(*seconds);
  }
  return wake;
}

void ReleaseWhileWaiting(bool fresh_reading) {
  // A single poll's caller may poll again at once: it gets the plain tick.
  if (!DoorSession.WaitForKey || !DoorSession.ClockBaseTaken) {
    ReleaseTimeSlice();
    return;
  }
  ReleaseTimeSlice(NextWakeTimes(fresh_reading));
}

// At most one key a pass, the local side first; 0 when none was taken.
// `fresh_reading`: the watches of this pass have not yet shown the clock's reading.
std::uint8_t TakeInput(bool fresh_reading) {
  const platform::Services& services = platform::Installed();
  const bool local_waiting = services.keyboard->KeyPressed();
  // The status asked for here also answers whether the remote has a character.
  std::optional<bool> remote_waiting;
  if (!local_waiting) remote_waiting = RemoteCharWaiting();
  input_found = local_waiting || *remote_waiting;
  if (!input_found) {
    if (DoorSession.ReleaseTimeSlices) ReleaseWhileWaiting(fresh_reading);
    return 0;
  }
  if (local_waiting && DoorSession.LocalKeysEnabled) {
    const std::uint8_t key = services.keyboard->ReadKey();
    DoorSession.IdleSeconds = 0;
    return DoorSession.LocalKeyHook ? DoorSession.LocalKeyHook(key) : key;
  }
  if (DoorSession.BaudRate != 0 && DoorSession.RemoteKeysEnabled &&
      (remote_waiting ? *remote_waiting : RemoteInputWaitingStatus())) {
    const std::uint8_t character = services.fossil->Receive(FossilPort());
    DoorSession.IdleSeconds = 0;
    return DoorSession.RemoteKeyHook ? DoorSession.RemoteKeyHook(character) : character;
  }
  return 0;
}

void WatchIdleTime() {
  const std::int32_t limit = DoorSession.InactivityLimit;
  if (limit == 0) return;
  const std::int32_t idle = DoorSession.IdleSeconds;
  if (idle >= limit) OnInactivity();
  if (limit >= kIdleWarningSeconds && idle >= limit - kIdleWarningSeconds) {
    PutClock(kIdleColumn, ClockText(idle), DoorSession.IdleWarningColour);
    if (!DoorSession.IdleWarningGiven) {
      SendText("\a\a");
      platform::Installed().clock->Delay(kIdleBeepPauseMilliseconds);
      SendText("\a");
      DoorSession.IdleWarningGiven = true;
    }
    return;
  }
  PutClock(kIdleColumn, idle > kIdleShownAfterSeconds ? ClockText(idle) : Text("0:00"),
           DoorSession.IdleColour);
}

void WatchTimeLeft() {
  const std::int32_t left = DoorSession.SecondsLeft;
  if (left <= 0) {
    PutClock(kTimeLeftColumn, PadRight(Text("-") + ClockText(-std::int64_t{left}), kTimeFieldWidth),
             DoorSession.TimeOverColour);
    OnTimeLimit();
  }
  if (left <= kTimeWarningSeconds && !DoorSession.TimeWarningGiven) {
    SendText("\a\a");
    const std::uint8_t attribute = platform::Installed().console->Attribute();
    SetColour(kWarningColour);
    SendLine("\r\n* You have less then 1 minute left online!", 1);
    SetColour(attribute);
    DoorSession.TimeWarningGiven = true;
  }
  if (left > kTimeWarningSeconds) DoorSession.TimeWarningGiven = false;
  PutClock(kTimeLeftColumn, PadRight(ClockText(left), kTimeFieldWidth), DoorSession.TimeLeftColour);
}

}  // namespace

void TestCarrier() {
  if (DoorSession.BaudRate == 0) return;
  const std::uint16_t status = platform::Installed().fossil->Status(FossilPort());
  if ((status & platform::kStatusCarrier) != 0) return;
  if (DoorSession.CarrierLostHook) {
    DoorSession.CarrierLostHook();
  } else {
    OnCarrierLost();
  }
}

std::uint8_t WaitKey() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return 0;
  std::uint8_t key = 0;
  DoorSession.IdleWarningGiven = false;
  // The watches run after the input step's wait, on the reading taken before it:
  // a pass whose reading is new must not sleep, or its clocks would show late.
  bool first_pass = true;
  do {
    const bool clock_moved = ChargeElapsedTime();
    key = TakeInput(first_pass || clock_moved);
    WatchIdleTime();
    WatchTimeLeft();
    TestCarrier();
    first_pass = false;
  } while (key == 0 && DoorSession.WaitForKey);
  return key;
}

void WatchPass(bool new_wait) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  // A local session holds no node, so nothing is charged: the sysop's own run
  // goes on to its end, with no clocks drawn, however long the prompt waits.
  if (DoorSession.BaudRate == 0) return;
  if (new_wait) DoorSession.IdleWarningGiven = false;
  ChargeElapsedTime();
  if (KeyWaiting()) DoorSession.IdleSeconds = 0;
  WatchIdleTime();
  WatchTimeLeft();
  TestCarrier();
}

std::uint8_t PollKey() {
  const bool wait_for_key = DoorSession.WaitForKey;
  DoorSession.WaitForKey = false;
  const std::uint8_t key = WaitKey();
  DoorSession.WaitForKey = wait_for_key;
  DoorSession.IdleSeconds = 0;
  return key;
}

bool KeyWaiting() { return platform::Installed().keyboard->KeyPressed() || RemoteCharWaiting(); }

bool RemoteCharWaiting() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return false;
  if (DoorSession.BaudRate == 0) return false;
  return RemoteInputWaitingStatus();
}

void PurgeInput() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  platform::Keyboard& keyboard = *platform::Installed().keyboard;
  while (keyboard.KeyPressed()) keyboard.ReadKey();
  if (DoorSession.BaudRate != 0) platform::Installed().fossil->PurgeInput(FossilPort());
}

void FlushOutput() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  if (DoorSession.BaudRate != 0) platform::Installed().fossil->FlushOutput(FossilPort());
}

bool DetectAnsi() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return false;
  bool escape_seen = false;
  bool bracket_seen = false;
  bool r_seen = false;
  const bool release_time_slices = DoorSession.ReleaseTimeSlices;
  DoorSession.ReleaseTimeSlices = false;
  SendRemoteOnly("\x1b[6n\b\b\b\b", 0);

  platform::Clock& clock = *platform::Installed().clock;
  const std::int64_t started_ms = clock.MonotonicMilliseconds();
  // Wide enough that the count ends even with the largest poll setting.
  std::int32_t polls = 0;
  for (;;) {
    const std::uint8_t ch = PollKey();
    if (ch == kEscape) escape_seen = true;
    if (ch == '[') bracket_seen = true;
    if (ch == 'R') r_seen = true;
    if (escape_seen && bracket_seen && r_seen) break;
    ++polls;
    if (polls <= DoorSession.AnsiDetectPolls) {
      // Polls run far faster than a terminal answers: between two that found
      // nothing, sleep on the inputs, at most until the minimum wait is over.
      if (!input_found) clock.PauseForInput(started_ms + kAnsiDetectMinimumWaitMilliseconds);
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
