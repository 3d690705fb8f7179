// Runs a piece of a test in a forked child: under limits or rights the test process must not take on.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <cerrno>

#include <functional>

namespace testing_support {

// The account a root test run drops to, so that file permissions count.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns its result (0-125), or -1 when the
// child did not end normally. With `unprivileged`, a root child first drops to
// an account that file permissions apply to.
inline int RunInChild(const std::function<int()>& body, bool unprivileged = false) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(126);
    }
    _exit(body());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
