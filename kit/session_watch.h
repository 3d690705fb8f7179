// The session watch: time charged, the idle and time-left watches, the carrier test.
#pragma once

#include <cstdint>

namespace kit {

// The idle watch warns this long before the idle limit (for limits of at least this).
inline constexpr std::int32_t kIdleWarningSeconds = 60;
// The time-left watch warns once the time left falls to this.
inline constexpr std::int32_t kTimeWarningSeconds = 60;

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

// Charges the session clock's seconds since the latest pass against SecondsLeft and to
// IdleSeconds (while TimeCounting); true when the clock moved. The first step of a pass.
bool ChargeElapsedTime();
// The watches that end a pass, in this order: idle time, time left, carrier. Each
// draws its clock, warns once and may end the session.
void WatchTimeAndCarrier();

}  // namespace kit
