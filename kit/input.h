// Input and session watch: waiting for and polling keys, purging, ANSI detection.
#pragma once

#include <cstdint>

namespace kit {

// DetectAnsi waits at least this long for the terminal's answer, however fast its
// polls run: an internet caller's round trip and the telnet negotiation at the
// start of a connection take far longer than the polls on a fast host.
inline constexpr std::int64_t kAnsiDetectMinimumWaitMilliseconds = 3000;
// Sleep between the polls made beyond the counted ones.
inline constexpr std::uint32_t kAnsiDetectIdleMilliseconds = 50;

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
// Sends the cursor-position request; true once ESC, '[' and 'R' have come back within
// AnsiDetectPolls polls or kAnsiDetectMinimumWaitMilliseconds, whichever ends later.
// Before the session is open: DoorError 1, false.
bool DetectAnsi();
// The carrier test of a remote session: a lost carrier calls CarrierLostHook (or,
// with none installed, OnCarrierLost). A local session (BaudRate 0) makes no call.
void TestCarrier();

// The watch of a WaitKey pass for a prompt that waits on its own and takes no
// key: charges the elapsed time, draws the clocks, warns, ends the session at
// the idle or the time limit exactly as WaitKey does, and tests the carrier. A
// key left waiting counts as the caller's activity, as a key read does in
// WaitKey. `new_wait` begins another wait, in which the idle beeps may sound
// again, as at the start of a WaitKey call. A local session (BaudRate 0) is
// not watched.
void WatchPass(bool new_wait);

}  // namespace kit
