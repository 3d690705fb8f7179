// The host's wait set: sleeping until input or a deadline.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::host {

// The host's one place to sleep. Back ends register the descriptors on which
// input for the door arrives (the sysop's keyboard, each caller's line); an idle
// wait sleeps on all of them at once, so a waiting door costs nothing.
void WatchDescriptor(int fd);
void UnwatchDescriptor(int fd);

// Runs before every sleep or delay: pending output to the caller leaves and the
// sysop's screen is drawn, so nothing sits in a buffer while the door waits.
void AddBeforeWait(std::function<void()> action);
void RunBeforeWait();

// Sleeps until a watched descriptor is readable (or hung up), a termination
// signal arrives, or max_milliseconds pass.
void WaitForInput(std::uint32_t max_milliseconds);
// The same, up to the moment CLOCK_MONOTONIC reads `monotonic_milliseconds`, and
// not a moment before it (a wait that ended early would only wake the door again).
// A moment already past returns at once, after the actions above have run; so
// does the first such wait after an input stopped being watched.
void WaitForInputUntil(std::int64_t monotonic_milliseconds);

// SIGHUP and SIGTERM: what a BBS sends when the caller has gone. Installed once;
// the flag stays set. Back ends read it as "carrier lost".
void InstallHangupSignals();
bool HangupSignalled();

// Forgets every descriptor and action (for tests).
void ResetWaitSet();

}  // namespace platform::host
