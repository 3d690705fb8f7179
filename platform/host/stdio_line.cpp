// The door's standard input and output as a caller's line.
#include "platform/host/stdio_line.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::host {

std::optional<termios> MakeRaw(int fd) {
  termios modes{};
  if (::isatty(fd) == 0 || ::tcgetattr(fd, &modes) != 0) return std::nullopt;
  // Copied before cfmakeraw changes the modes in place; an empty result means there is nothing to
  // put back.
  const termios saved = modes;
  ::cfmakeraw(&modes);
  // A read blocks until at least one byte is there, with no timeout.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &modes) != 0) return std::nullopt;
  return saved;
}

namespace {

bool SameDevice(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev &&
         first.st_ino == second.st_ino;
}

}  // namespace

StdioLine::~StdioLine() { Restore(); }

bool StdioLine::OpenDevice(std::string& error) {
  if (!Adopt(STDIN_FILENO, STDOUT_FILENO, error)) return false;
  // A pipe or file gives no modes here, and the line still opens.
  saved_input_ = MakeRaw(STDIN_FILENO);
  // On one shared terminal a second MakeRaw would save modes that are already raw, and Restore,
  // setting output last, would leave it raw.
  if (::isatty(STDOUT_FILENO) != 0 && !SameDevice(STDIN_FILENO, STDOUT_FILENO)) {
    saved_output_ = MakeRaw(STDOUT_FILENO);
  }
  return true;
}

// Keeps the saved modes, so a repeated call, such as the destructor's, sets them again.
void StdioLine::Restore() {
  if (saved_input_) ::tcsetattr(STDIN_FILENO, TCSANOW, &*saved_input_);
  if (saved_output_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &*saved_output_);
}

}  // namespace platform::host
