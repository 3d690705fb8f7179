// Connecting out to a listening BBS: name lookup, a bounded connect, and the bytes after it.
#include "platform/host/connect_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/host/host_signals.h"

namespace platform::host {
namespace {

// One address: a non-blocking connect, waited for in short steps so that the
// BBS's SIGHUP or SIGTERM is heard. The descriptor, or -1 with errno set.
int ConnectTo(const addrinfo& address) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectLine::kConnectMilliseconds);
  while (!HangupSignalled() && std::chrono::steady_clock::now() < give_up) {
    pollfd polled{fd, POLLOUT, 0};
    const int ready = ::poll(&polled, 1, 200);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    int problem = 0;
    socklen_t size = sizeof problem;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size) != 0) problem = errno;
    if (problem == 0) return fd;
    ::close(fd);
    errno = problem;
    return -1;
  }
  ::close(fd);
  errno = HangupSignalled() ? EINTR : ETIMEDOUT;
  return -1;
}

}  // namespace

ConnectLine::ConnectLine(std::string host, std::string port, bool telnet)
    : host_(std::move(host)), port_(std::move(port)) {
  if (telnet) telnet_.emplace();
}

ConnectLine::~ConnectLine() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ConnectLine::Describe() const {
  return std::string(telnet_ ? "telnet" : "raw") + " connection to " + host_ + ":" + port_;
}

bool ConnectLine::OpenDevice(std::string& error) {
  // The sysop's screen is drawn first, so the status row tells what the door waits for.
  RunBeforeWait();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const int looked_up = ::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found);
  if (looked_up != 0) {
    error = "cannot connect to " + host_ + ":" + port_ + ": " + ::gai_strerror(looked_up);
    return false;
  }
  int saved_errno = 0;
  for (const addrinfo* address = found; address != nullptr && fd_ < 0 && !HangupSignalled();
       address = address->ai_next) {
    fd_ = ConnectTo(*address);
    saved_errno = errno;
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) {
    error = "cannot connect to " + host_ + ":" + port_ + ": " +
            (HangupSignalled() ? std::string("the door was told to stop") : std::string(std::strerror(saved_errno)));
    return false;
  }
  // The door's bytes are small and interactive: no waiting for more to fill a segment.
  const int yes = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  if (!Adopt(fd_, fd_, error)) return false;
  if (telnet_) telnet_->Start();
  return true;
}

void ConnectLine::Decode(std::string_view wire, std::string& data) {
  if (telnet_) {
    telnet_->Receive(wire, data);
  } else {
    data.append(wire);
  }
}

void ConnectLine::Encode(std::string_view data, std::string& wire) {
  if (!telnet_) {
    wire.append(data);
    return;
  }
  telnet_->Send(data);
  wire.append(telnet_->TakeWire());
}

}  // namespace platform::host
