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

std::uint8_t WaitKey();
std::uint8_t PollKey();
bool KeyWaiting();
bool RemoteCharWaiting();
void PurgeInput();
void FlushOutput();
bool DetectAnsi();
// The carrier test of a remote session: a lost carrier calls CarrierLostHook (or,
// with none installed, OnCarrierLost). A local session (BaudRate 0) makes no call.
void TestCarrier();

}  // namespace kit
