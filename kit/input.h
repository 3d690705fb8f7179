#pragma once

#include <cstdint>

namespace kit {

// DetectAnsi waits at least this long for the terminal's answer, however fast its
// polls run: an internet caller's round trip and the telnet negotiation at the
// start of a connection take far longer than the polls on a fast host.
inline constexpr std::int64_t kAnsiDetectMinimumWaitMilliseconds = 3000;
// Sleep between the polls made beyond the counted ones.
inline constexpr std::uint32_t kAnsiDetectIdleMilliseconds = 50;

std::uint8_t WaitKey();
std::uint8_t PollKey();
bool KeyWaiting();
bool RemoteCharWaiting();
void PurgeInput();
void FlushOutput();
bool DetectAnsi();

// The watch of a WaitKey pass for a prompt that waits on its own and takes no
// key: charges the elapsed time, draws the clocks, warns, ends the session at
// the idle or the time limit exactly as WaitKey does, and tests the carrier. A
// key left waiting counts as the caller's activity, as a key read does in
// WaitKey. `new_wait` begins another wait, in which the idle beeps may sound
// again, as at the start of a WaitKey call.
void WatchPass(bool new_wait);

}  // namespace kit
