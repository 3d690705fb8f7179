// Every signal disposition the door needs, installed for an object's life and then put back.
#pragma once

#include <signal.h>

#include <vector>

namespace platform::host {

// While it lives, the process answers signals as a door must:
//   SIGHUP, SIGTERM  what a BBS sends when the caller has gone: sets the hangup
//                    flag (back ends read it as "carrier lost") and wakes waits
//   SIGPIPE          ignored: a write to a vanished peer fails with EPIPE
//   SIGXFSZ          ignored: a file-size limit fails the write, which the I/O
//                    error exit reports, instead of killing the door unheard
//   FatalSignals()   the sysop's terminal is put back, then the signal's own
//                    action ends the process (terminal_console.h)
//   SIGWINCH, SIGTSTP,
//   SIGCONT          the sysop's terminal's other handlers
// When it ends, every one of them is as it was found, and the flag is clear.
// At most one is alive at a time.
class HostSignals {
 public:
  HostSignals();
  ~HostSignals();
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

  // Readable once a hangup signal has come: a wait that polls it wakes.
  int WakeDescriptor() const { return wake_pipe_[0]; }

 private:
  struct Previous {
    int signal_number;
    struct sigaction action;
  };
  void Install(int signal_number, void (*handler)(int), int flags);

  int wake_pipe_[2] = {-1, -1};
  std::vector<Previous> previous_;  // in the order installed
};

// Every signal whose default action ends the process, apart from SIGHUP and
// SIGTERM (a hang-up), SIGPIPE and SIGXFSZ (ignored: the failed write says it)
// and SIGKILL, which nothing can catch: the real-time signals among them.
std::vector<int> FatalSignals();

// While a descriptor shared with the BBS has its flags changed for one write:
// a fatal signal then puts `flags` back on `fd` before the process ends.
void NoteFlagsToPutBack(int fd, int flags);
void ForgetFlagsToPutBack();

// Whether SIGHUP or SIGTERM came while the living HostSignals was installed;
// false with none alive. Stays set until that object ends.
bool HangupSignalled();

}  // namespace platform::host
