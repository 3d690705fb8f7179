// The host's wait set: sleeping until input or a deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::host {

// The host's one place to sleep. Back ends register the descriptors on which
// input for the door arrives (the sysop's keyboard, each caller's line); an idle
// wait sleeps on all of them at once, so a waiting door costs nothing.
//
// HostState holds the door's one and hands it to the back ends; it starts empty
// and forgets everything when it ends, so a test makes its own and nothing
// carries over to the next.
class WaitSet {
 public:
  // `wake_fd`, when not -1, also ends every wait (the signals' self-pipe).
  explicit WaitSet(int wake_fd = -1) : wake_fd_(wake_fd) {}
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  void Watch(int fd);
  void Unwatch(int fd);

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
  // A delay: after the actions above, sleeps until CLOCK_MONOTONIC reads
  // `monotonic_nanoseconds`, whatever arrives, unless a termination signal comes
  // first (or has come): the door is ending then, and no wait holds it up.
  void DelayUntil(std::int64_t monotonic_nanoseconds);

  // The signals' self-pipe (-1: none): readable once a termination signal has
  // come, for a back end's own waits to end on.
  int WakeDescriptor() const { return wake_fd_; }

 private:
  std::vector<int> descriptors_;
  std::vector<std::function<void()>> before_wait_;
  // An input stopped being watched since the last wait told its moment: a line
  // found gone or the keyboard's end, which the door's next pass has to see.
  bool input_dropped_ = false;
  int wake_fd_;
};

}  // namespace platform::host
