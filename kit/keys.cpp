// Reading keys: at most one key a pass from either side, between the session watch's steps.
#include "kit/keys.h"

#include <cstdint>
#include <optional>

#include "kit/door_session.h"
#include "kit/fossil_port.h"
#include "kit/session_watch.h"
#include "kit/status_line.h"
#include "kit/wake_schedule.h"
#include "platform/fossil.h"
#include "platform/services.h"

namespace kit {
namespace {

// At most one key a pass, the local side first; no key when none was taken.
// `fresh_reading`: the watches of this pass have not yet shown the clock's reading.
PolledInput TakeInput(bool fresh_reading) {
  const platform::Services& services = platform::Installed();
  const bool local_waiting = services.keyboard->KeyPressed();
  // The status asked for here also answers whether the remote has a character.
  std::optional<bool> remote_waiting;
  if (!local_waiting) remote_waiting = RemoteCharWaiting();
  PolledInput input;
  input.input_found = local_waiting || *remote_waiting;
  if (!input.input_found) {
    if (DoorSession.ReleaseTimeSlices) ReleaseWhileWaiting(fresh_reading);
    return input;
  }
  if (local_waiting && DoorSession.LocalKeysEnabled) {
    const std::uint8_t key = services.keyboard->ReadKey();
    DoorSession.IdleSeconds = 0;
    input.key = DoorSession.LocalKeyHook ? DoorSession.LocalKeyHook(key) : key;
    return input;
  }
  if (DoorSession.BaudRate != 0 && DoorSession.RemoteKeysEnabled &&
      (remote_waiting ? *remote_waiting : PortInputWaiting())) {
    const std::uint8_t character = services.fossil->Receive(FossilPort());
    DoorSession.IdleSeconds = 0;
    input.key = DoorSession.RemoteKeyHook ? DoorSession.RemoteKeyHook(character) : character;
  }
  return input;
}

// WaitKey, telling also whether its last pass found input waiting.
PolledInput WaitInput() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return {};
  PolledInput input;
  DoorSession.IdleWarningGiven = false;
  // The watches run after the input step's wait, on the reading taken before it:
  // a pass whose reading is new must not sleep, or its clocks would show late.
  bool first_pass = true;
  do {
    const bool clock_moved = ChargeElapsedTime();
    input = TakeInput(first_pass || clock_moved);
    WatchTimeAndCarrier();
    first_pass = false;
  } while (input.key == 0 && DoorSession.WaitForKey);
  return input;
}

}  // namespace

std::uint8_t WaitKey() { return WaitInput().key; }

PolledInput PollInput() {
  const bool wait_for_key = DoorSession.WaitForKey;
  DoorSession.WaitForKey = false;
  const PolledInput input = WaitInput();
  DoorSession.WaitForKey = wait_for_key;
  DoorSession.IdleSeconds = 0;
  return input;
}

std::uint8_t PollKey() { return PollInput().key; }

bool KeyWaiting() { return platform::Installed().keyboard->KeyPressed() || RemoteCharWaiting(); }

bool RemoteCharWaiting() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return false;
  if (DoorSession.BaudRate == 0) return false;
  return PortInputWaiting();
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

}  // namespace kit
