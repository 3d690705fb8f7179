// The host's one place to sleep, on the registered descriptors.
#include "platform/host/wait_set.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <utility>

#include "platform/host/host_signals.h"

namespace platform::host {
void WaitSet::Watch(int fd) {
  if (fd >= 0 && std::find(descriptors_.begin(), descriptors_.end(), fd) == descriptors_.end()) {
    descriptors_.push_back(fd);
  }
}

void WaitSet::Unwatch(int fd) {
  if (std::erase(descriptors_, fd) > 0) input_dropped_ = true;
}

void WaitSet::AddBeforeWait(std::function<void()> action) { before_wait_.push_back(std::move(action)); }

void WaitSet::RunBeforeWait() {
  for (auto& action : before_wait_) action();
}

namespace {

std::vector<pollfd> Polled(const std::vector<int>& descriptors, int wake_fd) {
  std::vector<pollfd> polled;
  for (const int fd : descriptors) polled.push_back({fd, POLLIN, 0});
  if (wake_fd >= 0) polled.push_back({wake_fd, POLLIN, 0});
  return polled;
}

void Sleep(std::vector<pollfd> polled, std::uint32_t max_milliseconds) {
  const int timeout = static_cast<int>(std::min<std::uint32_t>(max_milliseconds, 1u << 30));
  const int ready = ::poll(polled.data(), polled.size(), timeout);
  (void)ready;  // EINTR and errors just end the wait early; callers look again
}

// Sleeps until the moment, not before it; a moment already past returns at once.
void SleepUntil(std::vector<pollfd> polled, std::int64_t monotonic_milliseconds) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t now_ms = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  if (monotonic_milliseconds <= now_ms) return;
  // Far beyond any wait the door makes, and well inside timespec's range.
  constexpr std::int64_t kLongestMilliseconds = std::int64_t{1} << 40;
  const std::int64_t left_ns = std::min(monotonic_milliseconds - now_ms, kLongestMilliseconds) * 1'000'000 -
                               now.tv_nsec % 1'000'000;
  const timespec timeout{static_cast<time_t>(left_ns / 1'000'000'000),
                         static_cast<long>(left_ns % 1'000'000'000)};
  // ppoll: its timeout is in nanoseconds, so the wait does not end before the moment.
  const int ready = ::ppoll(polled.data(), polled.size(), &timeout, nullptr);
  (void)ready;  // EINTR and errors just end the wait early; callers look again
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void WaitSet::DelayUntil(std::int64_t monotonic_nanoseconds) {
  RunBeforeWait();
  // Input does not end a delay; a termination signal does. A signal during the
  // sleep interrupts it; one that comes between the look at the flag and the
  // sleep's start is seen only through the self-pipe, which a short sleep (a
  // MORE step, thousands of them a second on a busy node) does without: at
  // worst it runs to its end, well within a second, and costs less.
  constexpr std::int64_t kShortestWatchedNanoseconds = 250'000'000;
  pollfd wake{wake_fd_, POLLIN, 0};
  while (!HangupSignalled()) {
    const std::int64_t left_ns = monotonic_nanoseconds - MonotonicNanoseconds();
    if (left_ns <= 0) return;
    if (left_ns < kShortestWatchedNanoseconds) {
      const timespec moment{static_cast<time_t>(monotonic_nanoseconds / 1'000'000'000),
                            static_cast<long>(monotonic_nanoseconds % 1'000'000'000)};
      // A resize or a child's signal cuts the sleep short; the rest is slept.
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &moment, nullptr);
      continue;
    }
    const timespec timeout{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
    ::ppoll(&wake, wake_fd_ >= 0 ? 1 : 0, &timeout, nullptr);
  }
}

void WaitSet::WaitForInput(std::uint32_t max_milliseconds) {
  RunBeforeWait();
  if (HangupSignalled()) return;
  Sleep(Polled(descriptors_, wake_fd_), max_milliseconds);
}

void WaitSet::WaitForInputUntil(std::int64_t monotonic_milliseconds) {
  RunBeforeWait();
  if (HangupSignalled()) return;
  // A gone line no longer wakes a wait, and the kit tests the carrier after it.
  if (std::exchange(input_dropped_, false)) return;
  SleepUntil(Polled(descriptors_, wake_fd_), monotonic_milliseconds);
}

}  // namespace platform::host
