// The screen image written at every end of the process.
#include "platform/host/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::host {

// Saves the console's screen memory to a file, carrying on after partial or interrupted writes,
// and turns a failure into a message when the dump was asked for.
int WriteScreenDump(const Console& console, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const auto& memory = console.ScreenMemory();
  std::size_t done = 0;
  int error = 0;
  while (done < memory.size()) {
    const ssize_t written = ::write(fd, memory.data() + done, memory.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that returns 0 sets no errno, so EIO stands for it; retrying could loop forever.
      error = written < 0 ? errno : EIO;
      break;
    }
  }
  // An error from close counts only when the writing went well, so the first cause is kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

std::string WriteScreenDumpIfAsked(const Console& console, const std::optional<std::string>& path) {
  if (!path || path->empty()) return {};
  const int error = WriteScreenDump(console, *path);
  if (error == 0) return {};
  return "quorva: could not write the screen dump to " + *path + ": " +
         std::strerror(error);
}

}  // namespace platform::host
