// A caller's line: the common reads, buffered writes and carrier, and the line a setting names.
#include "platform/host/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>

#include "platform/host/host_signals.h"

namespace platform::host {
namespace {

// A second description of the same pipe or terminal, non-blocking, so that the
// BBS's own keeps its flags without a pair of fcntl calls around every write.
// Not for a pty's master side, where opening it again would make a new pty,
// nor for anything else that an opening could change. -1 when there is none.
int OpenOwnNonBlocking(int fd, const struct stat& status) {
  if (S_ISFIFO(status.st_mode)) {
    // A pipe's write end, or a FIFO opened for writing.
  } else if (S_ISCHR(status.st_mode) && ::isatty(fd) == 1) {
    unsigned int pty_number = 0;
    if (::ioctl(fd, TIOCGPTN, &pty_number) == 0) return -1;
  } else {
    return -1;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat opened {};
  if (::fstat(own, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino ||
      opened.st_rdev != status.st_rdev) {
    ::close(own);
    return -1;
  }
  return own;
}

}  // namespace

Line::~Line() {
  if (own_out_fd_ >= 0) ::close(own_out_fd_);
}

bool Line::Open(std::string& error, WaitSet* waits) {
  if (open_) return true;
  waits_ = waits;
  if (!OpenDevice(error)) return false;
  open_ = true;
  if (waits_ != nullptr) waits_->Watch(in_fd_);
  // The protocol's opening offers leave at once, before the kit's first bytes.
  const std::string opening = TakeReplies();
  if (!opening.empty()) WriteWire(opening);
  return true;
}

bool Line::Adopt(int in_fd, int out_fd, std::string& error) {
  for (const int fd : {in_fd, out_fd}) {
    if (::fcntl(fd, F_GETFD) < 0) {
      error = "descriptor " + std::to_string(fd) + " is not open";
      return false;
    }
  }
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  struct stat status {};
  const bool known = ::fstat(out_fd, &status) == 0;
  const int flags = ::fcntl(out_fd, F_GETFL);
  if (known && S_ISSOCK(status.st_mode)) {
    write_mode_ = WriteMode::Socket;
  } else if ((flags >= 0 && (flags & O_NONBLOCK) != 0) || (known && S_ISREG(status.st_mode))) {
    write_mode_ = WriteMode::AsItIs;
  } else if (known && (own_out_fd_ = OpenOwnNonBlocking(out_fd, status)) >= 0) {
    write_mode_ = WriteMode::OwnOpening;
  } else {
    write_mode_ = WriteMode::FlagPerWrite;
  }
  return true;
}

void Line::MarkGone() {
  if (gone_) return;
  gone_ = true;
  // A hung-up descriptor polls readable for ever; an idle wait must not spin on it.
  if (waits_ != nullptr) waits_->Unwatch(in_fd_);
}

void Line::ReadAvailable(std::string& data, std::size_t max_bytes) {
  if (!open_ || gone_) return;
  std::array<char, 4096> buffer{};
  std::size_t read_so_far = 0;
  while (read_so_far < max_bytes) {
    pollfd polled{in_fd_, POLLIN, 0};
    const int ready = ::poll(&polled, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      MarkGone();
      return;
    }
    if (ready == 0) break;
    if ((polled.revents & POLLIN) == 0) {
      // POLLHUP, POLLERR or POLLNVAL with nothing left to read.
      MarkGone();
      return;
    }
    const std::size_t wanted = std::min(buffer.size(), max_bytes - read_so_far);
    const ssize_t count = ::read(in_fd_, buffer.data(), wanted);
    if (count > 0) {
      read_so_far += static_cast<std::size_t>(count);
      Take(std::string_view(buffer.data(), static_cast<std::size_t>(count)), data);
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file, a reset connection or a pty's hang-up (EIO).
    MarkGone();
    return;
  }
  if (probe_) {
    if (probe_->ProbeDue()) {
      RunEncodingProbe(data);
    } else {
      // A late answer cut between two reads is the caller's after all.
      std::string held;
      probe_->ReleaseHeld(held);
      if (utf8_) {
        utf8_->FromUtf8(held, data);
      } else {
        data.append(held);
      }
    }
  }
  const std::string replies = TakeReplies();
  if (!replies.empty()) WriteWire(replies);
}

void Line::Take(std::string_view wire, std::string& data) {
  if (!utf8_ && !probe_) {
    Decode(wire, data);
    return;
  }
  std::string decoded;
  Decode(wire, decoded);
  std::string kept;
  if (probe_) {
    probe_->Incoming(decoded, kept);
  } else {
    kept.swap(decoded);
  }
  if (utf8_) {
    utf8_->FromUtf8(kept, data);
  } else {
    data.append(kept);
  }
}

void Line::RunEncodingProbe(std::string& data) {
  std::string wire;
  Encode(probe_->TakeProbe(), wire);
  WriteWire(wire);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(EncodingProbe::kAnswerMilliseconds);
  std::array<char, 256> buffer{};
  // A caller who floods the line meanwhile is read no further than a driver
  // buffer's worth; the rest waits in the kernel, and the answers behind it
  // count as none.
  constexpr std::size_t kMostRead = 4096;
  std::size_t read_so_far = 0;
  while (!probe_->Answered() && !gone_ && !HangupSignalled() && read_so_far < kMostRead) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd polled{in_fd_, POLLIN, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      MarkGone();
      break;
    }
    if (ready == 0) continue;
    if ((polled.revents & POLLIN) == 0) {
      MarkGone();
      break;
    }
    const ssize_t count = ::read(in_fd_, buffer.data(), buffer.size());
    if (count > 0) {
      read_so_far += static_cast<std::size_t>(count);
      Take(std::string_view(buffer.data(), static_cast<std::size_t>(count)), data);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      MarkGone();
      break;
    }
  }
  std::string held;
  std::string erase;
  const EncodingProbe::Finding finding = probe_->Finish(held, erase);
  data.append(held);
  if (finding == EncodingProbe::Finding::Utf8) EnableUtf8();
  wire.clear();
  Encode(erase, wire);
  WriteWire(wire);
}

void Line::Send(std::string_view data) {
  if (!open_ || gone_ || data.empty()) return;
  if (probe_) probe_->Outgoing(data);
  // Kept from one send to the next: a MORE prompt sends a few bytes every
  // 40 ms, and each send would otherwise take and give back memory.
  wire_.clear();
  if (utf8_) {
    translated_.clear();
    utf8_->ToUtf8Outgoing(data, translated_);
    Encode(translated_, wire_);
  } else {
    Encode(data, wire_);
  }
  WriteWire(wire_);
}

long Line::WriteSome(const char* bytes, std::size_t size) {
  switch (write_mode_) {
    case WriteMode::Socket:
      return ::send(out_fd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    case WriteMode::AsItIs:
      return ::write(out_fd_, bytes, size);
    case WriteMode::OwnOpening:
      return ::write(own_out_fd_, bytes, size);
    case WriteMode::FlagPerWrite:
      break;
  }
  // The descriptor is shared with the BBS, so it is made non-blocking only for
  // the length of this write.
  const int flags = ::fcntl(out_fd_, F_GETFL);
  if (flags >= 0) {
    NoteFlagsToPutBack(out_fd_, flags);
    ::fcntl(out_fd_, F_SETFL, flags | O_NONBLOCK);
  }
  const ssize_t written = ::write(out_fd_, bytes, size);
  const int saved_errno = errno;
  if (flags >= 0) {
    ::fcntl(out_fd_, F_SETFL, flags);
    ForgetFlagsToPutBack();
  }
  errno = saved_errno;
  return written;
}

void Line::WriteWire(std::string_view wire) {
  if (!open_ || gone_) return;
  using Clock = std::chrono::steady_clock;
  auto last_progress = Clock::now();
  std::size_t sent = 0;
  while (sent < wire.size()) {
    const long written = WriteSome(wire.data() + sent, wire.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      last_progress = Clock::now();
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // EPIPE, ECONNRESET, EIO: the caller has gone.
      MarkGone();
      return;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress);
    const long long left = stall_milliseconds_ - waited.count();
    // After SIGHUP or SIGTERM nobody waits for the rest: the door is ending.
    if (left <= 0 || HangupSignalled()) {
      MarkGone();
      return;
    }
    // The signals' self-pipe beside the descriptor: a hang-up that comes while
    // the caller reads nothing ends the wait at once.
    const int wake_fd = waits_ != nullptr ? waits_->WakeDescriptor() : -1;
    pollfd polled[2] = {{write_mode_ == WriteMode::OwnOpening ? own_out_fd_ : out_fd_, POLLOUT, 0},
                        {wake_fd, POLLIN, 0}};
    const int ready = ::poll(polled, wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready < 0 && errno != EINTR) {
      MarkGone();
      return;
    }
    if (ready > 0 && (polled[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
        (polled[0].revents & POLLOUT) == 0) {
      MarkGone();
      return;
    }
  }
}

namespace {

std::string TypeOf(int fd, const struct stat& status) {
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISREG(status.st_mode)) return "a regular file";
  if (S_ISDIR(status.st_mode)) return "a directory";
  if (S_ISFIFO(status.st_mode)) return "a pipe";
  if (S_ISCHR(status.st_mode)) return ::isatty(fd) != 0 ? "a terminal" : "a device";
  return "no socket";
}

}  // namespace

bool CheckInheritedDescriptor(int fd, InheritedUse use, std::string& error) {
  const std::string name = "descriptor " + std::to_string(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  struct stat status {};
  if (flags < 0 || ::fstat(fd, &status) != 0) {
    error = name + " is not open: the BBS passed no such descriptor to the door";
    return false;
  }
  const std::string type = TypeOf(fd, status);
  if (S_ISSOCK(status.st_mode)) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0) {
      error = name + " is a listening socket, not a caller's connection";
      return false;
    }
    return true;
  }
  if (use == InheritedUse::Socket) {
    error = name + " is " + type + ", not a socket";
    return false;
  }
  const bool terminal = S_ISCHR(status.st_mode) && ::isatty(fd) != 0;
  if (!terminal && !S_ISFIFO(status.st_mode)) {
    error = name + " is " + type + ", not a socket, a terminal or a pipe";
    return false;
  }
  if ((flags & O_ACCMODE) != O_RDWR) {
    // One end of a pipe: writes to the read end fail, reads of the write end wait for ever.
    error = name + " is " + type + " open only for " + ((flags & O_ACCMODE) == O_RDONLY ? "reading" : "writing") +
            ": the door must both read and write it";
    return false;
  }
  return true;
}

std::optional<int> ParseDescriptor(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long long value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc{} || end != text.data() + text.size() || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace platform::host
