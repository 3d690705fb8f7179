// Reading keys from both sides: waiting for and polling keys, what is waiting, purging.
#pragma once

#include <cstdint>

namespace kit {

// Passes of time, key, idle, time-left and carrier watch until a key comes (one pass
// without WaitForKey); the key, or 0. Before the session is open: DoorError 1, 0.
// May end the session.
std::uint8_t WaitKey();
// One pass of WaitKey, the key or 0; IdleSeconds restarts from 0 either way.
std::uint8_t PollKey();
// A local key or a caller's character is waiting; nothing is read.
bool KeyWaiting();
// A character waits in the driver; false for a local session and before the session is open.
bool RemoteCharWaiting();
// Drops the waiting local keys and the driver's receive buffer; DoorError 1 before opening.
void PurgeInput();
// Has the driver send what it holds (remote only); DoorError 1 before the session is open.
void FlushOutput();

// What one pass found: the key it took (0 for none), and whether input was waiting
// at all, taken or not (a key a hook swallowed, input from a disabled side).
struct PolledInput {
  std::uint8_t key = 0;
  bool input_found = false;
};
// PollKey, telling also whether its pass found input waiting; nothing found before
// the session is open.
PolledInput PollInput();

}  // namespace kit
