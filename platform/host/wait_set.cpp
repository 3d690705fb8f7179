// The host's one place to sleep, on the registered descriptors.
#include "platform/host/wait_set.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

namespace platform::host {
namespace {

std::vector<int>& Descriptors() {
  static std::vector<int> fds;
  return fds;
}

std::vector<std::function<void()>>& BeforeWaitActions() {
  static std::vector<std::function<void()>> actions;
  return actions;
}

std::atomic<bool> hangup_signalled{false};
// An input stopped being watched since the last wait told its moment: a line
// found gone or the keyboard's end, which the door's next pass has to see.
bool input_dropped = false;
int signal_pipe[2] = {-1, -1};

void OnHangupSignal(int) {
  hangup_signalled.store(true);
  if (signal_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  }
}

}  // namespace

void WatchDescriptor(int fd) {
  auto& fds = Descriptors();
  if (fd >= 0 && std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
}

void UnwatchDescriptor(int fd) {
  if (std::erase(Descriptors(), fd) > 0) input_dropped = true;
}

void AddBeforeWait(std::function<void()> action) {
  BeforeWaitActions().push_back(std::move(action));
}

void RunBeforeWait() {
  for (auto& action : BeforeWaitActions()) action();
}

namespace {

std::vector<pollfd> WatchedInputs() {
  std::vector<pollfd> polled;
  for (const int fd : Descriptors()) polled.push_back({fd, POLLIN, 0});
  if (signal_pipe[0] >= 0) polled.push_back({signal_pipe[0], POLLIN, 0});
  return polled;
}

}  // namespace

void WaitForInput(std::uint32_t max_milliseconds) {
  RunBeforeWait();
  if (hangup_signalled.load()) return;
  std::vector<pollfd> polled = WatchedInputs();
  const int timeout = static_cast<int>(std::min<std::uint32_t>(max_milliseconds, 1u << 30));
  const int ready = ::poll(polled.data(), polled.size(), timeout);
  (void)ready;  // EINTR and errors just end the wait early; callers look again
}

void WaitForInputUntil(std::int64_t monotonic_milliseconds) {
  RunBeforeWait();
  if (hangup_signalled.load()) return;
  // A gone line no longer wakes a wait, and the kit tests the carrier after it.
  if (std::exchange(input_dropped, false)) return;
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
  std::vector<pollfd> polled = WatchedInputs();
  // ppoll: its timeout is in nanoseconds, so the wait does not end before the moment.
  const int ready = ::ppoll(polled.data(), polled.size(), &timeout, nullptr);
  (void)ready;  // EINTR and errors just end the wait early; callers look again
}

void InstallHangupSignals() {
  if (signal_pipe[0] < 0) {
    if (::pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) signal_pipe[0] = signal_pipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnHangupSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGHUP, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // A caller who hangs up while the door writes must not end the process.
  ::signal(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() { return hangup_signalled.load(); }

void ResetWaitSet() {
  Descriptors().clear();
  BeforeWaitActions().clear();
  input_dropped = false;
}

}  // namespace platform::host
