// The sysop's keyboard on the host: a raw terminal or a pipe.
#include "platform/host/host_keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/host/terminal_console.h"
#include "platform/host/host_signals.h"
#include "platform/process.h"

namespace platform::host {
namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCr = 13;
// Keys read ahead from a pipe; the rest waits in the pipe.
constexpr std::size_t kReadAhead = 1024;
// How long ReadKey sleeps at most before it looks at the signals again.
constexpr std::uint32_t kReadWaitMilliseconds = 1000;

std::int64_t NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

HostKeyboard::HostKeyboard(int fd, LineOpen caller_line_open, WaitSet& waits)
    : fd_(fd), caller_line_open_(std::move(caller_line_open)), waits_(waits) {
  if (fd_ < 0) {
    ended_ = true;
    return;
  }
  terminal_ = ::isatty(fd_) == 1;
  if (terminal_ && ::tcgetattr(fd_, &saved_modes_) == 0) {
    termios raw = saved_modes_;
    // Every key reaches the door at once and unseen; Ctrl-C, Ctrl-S and Ctrl-Z
    // are keys, not signals or flow control. Output processing stays as it was.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    RememberKeyboardModes(fd_, saved_modes_, raw);
    modes_saved_ = true;
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
  waits_.Watch(fd_);
}

HostKeyboard::~HostKeyboard() {
  Restore();
  if (fd_ >= 0 && !ended_) waits_.Unwatch(fd_);
}

std::unique_ptr<HostKeyboard> HostKeyboard::ForStandardInput(bool stdin_is_callers_line,
                                                             LineOpen caller_line_open, WaitSet& waits) {
  return std::make_unique<HostKeyboard>(stdin_is_callers_line ? -1 : STDIN_FILENO,
                                        std::move(caller_line_open), waits);
}

void HostKeyboard::Restore() {
  if (!modes_saved_) return;
  ::tcsetattr(fd_, TCSANOW, &saved_modes_);
  ForgetKeyboardModes();
  modes_saved_ = false;
}

bool HostKeyboard::KeyPressed() {
  Pump();
  if (terminal_ && decoder_.Pending() && !KeyWaiting() && !ended_) {
    // A lone ESC: the rest of a key's sequence comes at once or never, so a
    // short wait here settles it without making the caller poll again.
    const std::int64_t left =
        last_byte_ms_ + TerminalKeys::kEscapeTimeoutMilliseconds - NowMilliseconds();
    if (left > 0) {
      pollfd wait{fd_, POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(left));
    }
    Pump();
  }
  CheckEnds();
  if (KeyWaiting()) return true;
  if (!PressesForTheSysop()) return false;
  if (pressed_key_taken_) {
    pressed_key_taken_ = false;
    return false;
  }
  return true;
}

std::uint8_t HostKeyboard::ReadKey() {
  for (;;) {
    Pump();
    CheckEnds();
    if (KeyWaiting()) return TakeKey();
    if (PressesForTheSysop()) {
      pressed_key_taken_ = true;
      scan_next_ = false;
      return kCr;
    }
    if (ended_ && !decoder_.Pending()) return 0;
    if (decoder_.Pending()) {
      const std::int64_t left =
          last_byte_ms_ + TerminalKeys::kEscapeTimeoutMilliseconds - NowMilliseconds();
      waits_.WaitForInput(static_cast<std::uint32_t>(left > 0 ? left : 0));
    } else {
      waits_.WaitForInput(kReadWaitMilliseconds);
    }
  }
}

void HostKeyboard::Pump() {
  if (!ended_) ReadAvailable();
  if (terminal_ && decoder_.Pending() &&
      (ended_ || NowMilliseconds() - last_byte_ms_ >= TerminalKeys::kEscapeTimeoutMilliseconds)) {
    decoder_.Timeout();
  }
}

void HostKeyboard::ReadAvailable() {
  if (!terminal_ && raw_.size() >= kReadAhead) return;
  pollfd ready{fd_, POLLIN, 0};
  int polled = ::poll(&ready, 1, 0);
  if (polled < 0 && errno == EINTR) polled = ::poll(&ready, 1, 0);
  if (polled <= 0) return;
  bool input_ended = (ready.revents & POLLNVAL) != 0;
  if (!input_ended) {
    std::array<std::uint8_t, 256> bytes{};
    const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      const auto size = static_cast<std::size_t>(count);
      if (terminal_) {
        for (std::size_t i = 0; i < size; ++i) decoder_.Feed(bytes[i]);
        last_byte_ms_ = NowMilliseconds();
      } else {
        raw_.insert(raw_.end(), bytes.begin(), bytes.begin() + count);
      }
    } else if (count == 0) {
      // Readable and empty: the end of a pipe or file, or a terminal hung up.
      input_ended = true;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      input_ended = true;
    }
  }
  if (input_ended) {
    ended_ = true;
    waits_.Unwatch(fd_);  // an ended input is always readable: waits must not wake on it
  }
}

void HostKeyboard::CheckEnds() {
  if (HangupSignalled() && !(caller_line_open_ && caller_line_open_())) {
    // Nobody is left to answer; as on a caller's line, the door ends.
    ExitProcess(0);
  }
  if (break_check_ && !scan_next_ && KeyWaiting()) {
    const std::uint8_t next = terminal_ ? decoder_.PeekKey() : raw_.front();
    if (next == kCtrlC) {
      TakeKey();
      ExitProcess(0);
    }
  }
}

bool HostKeyboard::KeyWaiting() const { return terminal_ ? decoder_.HasKey() : !raw_.empty(); }

bool HostKeyboard::PressesForTheSysop() const {
  // A terminal that ends has hung up, which its hangup signal deals with; no
  // keyboard at all means standard input is the caller's line.
  return ended_ && !terminal_ && fd_ >= 0 && !KeyWaiting() && !(caller_line_open_ && caller_line_open_());
}

std::uint8_t HostKeyboard::TakeKey() {
  std::uint8_t key = 0;
  if (terminal_) {
    key = decoder_.TakeKey();
  } else {
    key = raw_.front();
    raw_.pop_front();
  }
  scan_next_ = key == 0 && !scan_next_;
  return key;
}

}  // namespace platform::host
