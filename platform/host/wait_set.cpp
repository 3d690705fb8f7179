// The host's one place to sleep, on the registered descriptors.
#include "platform/host/wait_set.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

void UnwatchDescriptor(int fd) { std::erase(Descriptors(), fd); }

void AddBeforeWait(std::function<void()> action) {
  BeforeWaitActions().push_back(std::move(action));
}

void RunBeforeWait() {
  for (auto& action : BeforeWaitActions()) action();
}

void WaitForInput(std::uint32_t max_milliseconds) {
  RunBeforeWait();
  if (hangup_signalled.load()) return;
  std::vector<pollfd> polled;
  for (const int fd : Descriptors()) polled.push_back({fd, POLLIN, 0});
  if (signal_pipe[0] >= 0) polled.push_back({signal_pipe[0], POLLIN, 0});
  const int timeout = static_cast<int>(std::min<std::uint32_t>(max_milliseconds, 1u << 30));
  const int ready = ::poll(polled.data(), polled.size(), timeout);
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
}

}  // namespace platform::host
