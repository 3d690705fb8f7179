// The door's signal dispositions, installed by HostSignals and put back when it ends.
#include "platform/host/host_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "platform/host/terminal_console.h"

namespace platform::host {
namespace {

// What a handler may reach: a lock-free flag and the self-pipe's write end,
// both set and cleared only by HostSignals around its handlers' life.
std::atomic<bool> hangup_signalled{false};
std::atomic<int> wake_write_fd{-1};
std::atomic<bool> installed{false};
// A descriptor whose flags are changed for the length of one write, and the
// flags to put back if a fatal signal comes meanwhile; -1: none.
std::atomic<int> flags_fd{-1};
std::atomic<int> flags_to_put_back{0};
std::atomic<void (*)(int)> terminal_fatal{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<void (*)(int)>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

void OnHangupSignal(int) {
  const int saved_errno = errno;
  hangup_signalled.store(true);
  if (const int fd = wake_write_fd.load(); fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

// The BBS's descriptor gets its flags back, then the terminal's handler ends the process.
void OnFatalSignal(int signal_number) {
  if (const int fd = flags_fd.load(); fd >= 0) ::fcntl(fd, F_SETFL, flags_to_put_back.load());
  if (void (*const terminal)(int) = terminal_fatal.load(); terminal != nullptr) terminal(signal_number);
  ::raise(signal_number);
}

}  // namespace

HostSignals::HostSignals() {
  if (installed.exchange(true)) throw std::logic_error("the signal dispositions are already installed");
  if (::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  hangup_signalled.store(false);
  ForgetTerminalSignalNews();
  wake_write_fd.store(wake_pipe_[1]);
  Install(SIGHUP, OnHangupSignal, 0);
  Install(SIGTERM, OnHangupSignal, 0);
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGXFSZ, SIG_IGN, 0);
  const TerminalSignalHandlers terminal = TerminalHandlers();
  terminal_fatal.store(terminal.fatal);
  for (const int signal_number : FatalSignals()) {
    // Reset on entry, so the handler can raise the signal again to die by it.
    Install(signal_number, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  }
  Install(SIGWINCH, terminal.window_change, 0);
  Install(SIGTSTP, terminal.stop, SA_RESETHAND | SA_NODEFER);
  Install(SIGCONT, terminal.resume, SA_RESTART);
}

HostSignals::~HostSignals() {
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
    ::sigaction(it->signal_number, &it->action, nullptr);
  }
  wake_write_fd.store(-1);
  flags_fd.store(-1);
  terminal_fatal.store(nullptr);
  hangup_signalled.store(false);
  ForgetTerminalSignalNews();
  for (const int fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  installed.store(false);
}

void HostSignals::Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  Previous previous{signal_number, {}};
  if (::sigaction(signal_number, &action, &previous.action) == 0) previous_.push_back(previous);
}

bool HangupSignalled() { return hangup_signalled.load(); }

void NoteFlagsToPutBack(int fd, int flags) {
  flags_fd.store(-1);  // never half-written while a handler might read it
  flags_to_put_back.store(flags);
  flags_fd.store(fd);
}

void ForgetFlagsToPutBack() { flags_fd.store(-1); }

std::vector<int> FatalSignals() {
  std::vector<int> fatal = {SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
                            SIGUSR2, SIGALRM,   SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS};
  // Every real-time signal ends a process that has no handler for it, too.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) fatal.push_back(signal_number);
  return fatal;
}

}  // namespace platform::host
