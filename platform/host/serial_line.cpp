// A serial device as a caller's line: raw 8N1, DCD as carrier.
#include "platform/host/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::host {

SerialLine::~SerialLine() {
  Restore();
  if (fd_ >= 0) ::close(fd_);
}

bool SerialLine::OpenDevice(std::string& error) {
  // Non-blocking: with CLOCAL off an open would otherwise wait for DCD, and
  // writes must never hang the door.
  fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open " + device_ + ": " + std::strerror(errno);
    return false;
  }
  termios modes{};
  if (::tcgetattr(fd_, &modes) != 0) {
    error = device_ + " is not a serial device: " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  saved_ = modes;
  const speed_t input_speed = ::cfgetispeed(&modes);
  const speed_t output_speed = ::cfgetospeed(&modes);
  ::cfmakeraw(&modes);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CLOCAL);
  modes.c_cflag |= CS8 | CREAD;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::cfsetispeed(&modes, input_speed);
  ::cfsetospeed(&modes, output_speed);
  if (::tcsetattr(fd_, TCSANOW, &modes) != 0) {
    error = "cannot set " + device_ + " raw: " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    saved_.reset();
    return false;
  }
  int bits = 0;
  has_modem_lines_ = ::ioctl(fd_, TIOCMGET, &bits) == 0;
  return Adopt(fd_, fd_, error);
}

bool SerialLine::CarrierPresent() {
  if (!Line::CarrierPresent()) return false;
  if (!has_modem_lines_) return true;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0 || (bits & TIOCM_CD) == 0) {
    // Once DCD has fallen the caller is gone, even if it rises again.
    MarkGone();
    return false;
  }
  return true;
}

void SerialLine::Restore() {
  if (fd_ >= 0 && saved_) ::tcsetattr(fd_, TCSANOW, &*saved_);
}

}  // namespace platform::host
