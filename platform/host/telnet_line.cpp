#include "platform/host/telnet_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/wait_set.h"

namespace platform::host {

TelnetLine::TelnetLine(int fd) : fd_(fd) {}

TelnetLine::TelnetLine(std::string address, std::string port)
    : listening_(true), address_(std::move(address)), port_(std::move(port)) {}

TelnetLine::~TelnetLine() {
  // The accepted connection is ours; an inherited socket belongs to the BBS.
  if (listening_ && fd_ >= 0) ::close(fd_);
}

std::string TelnetLine::Describe() const {
  if (listening_) return "telnet on " + address_ + ":" + port_;
  return "telnet socket " + std::to_string(fd_);
}

bool TelnetLine::OpenDevice(std::string& error) {
  if (listening_ && !Accept(error)) return false;
  if (!Adopt(fd_, fd_, error)) return false;
  // The driver gathers its output into few writes; Nagle's algorithm would only
  // hold the small ones back. Not a TCP socket: the call fails and nothing changes.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  codec_.Start();
  return true;
}

void TelnetLine::Encode(std::string_view data, std::string& wire) {
  codec_.Send(data);
  // Negotiation answers still queued go first, in the order they were made.
  wire.append(codec_.TakeWire());
}

bool TelnetLine::Accept(std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric only: the door never asks a name server.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int looked_up = ::getaddrinfo(address_.c_str(), port_.c_str(), &hints, &found);
  if (looked_up != 0) {
    error = "cannot listen on " + address_ + ":" + port_ + ": " + ::gai_strerror(looked_up);
    return false;
  }
  const int listener = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (listener < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    ::freeaddrinfo(found);
    return false;
  }
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const bool bound = ::bind(listener, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listener, 1) == 0;
  ::freeaddrinfo(found);
  if (!bound) {
    error = "cannot listen on " + address_ + ":" + port_ + ": " + std::strerror(errno);
    ::close(listener);
    return false;
  }
  // Waits for the one caller; SIGHUP or SIGTERM from the BBS gives up. The
  // sysop's screen is drawn first, so the status row tells what the door waits for.
  RunBeforeWait();
  while (!HangupSignalled()) {
    pollfd polled{listener, POLLIN, 0};
    const int ready = ::poll(&polled, 1, 500);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    fd_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd_ >= 0) break;
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) break;
  }
  const int saved_errno = errno;
  ::close(listener);
  if (fd_ < 0) {
    error = "no caller on " + address_ + ":" + port_ +
            (HangupSignalled() ? std::string(": the door was told to stop") : ": " + std::string(std::strerror(saved_errno)));
    return false;
  }
  return true;
}

std::unique_ptr<Line> MakeTelnetSocketLine(int fd) { return std::make_unique<TelnetLine>(fd); }

std::unique_ptr<Line> MakeTelnetListenLine(std::string_view address_and_port, std::string& error) {
  const auto colon = address_and_port.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address_and_port.size()) {
    error = "\"listen:\" needs an address and a port, e.g. listen:127.0.0.1:2323";
    return nullptr;
  }
  std::string_view address = address_and_port.substr(0, colon);
  const std::string_view port = address_and_port.substr(colon + 1);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  const auto port_number = ParseDescriptor(port);
  if (!port_number || *port_number < 1 || *port_number > 65535) {
    error = "\"listen:\" port \"" + std::string(port) + "\" is not a number from 1 to 65535";
    return nullptr;
  }
  return std::make_unique<TelnetLine>(std::string(address), std::to_string(*port_number));
}

}  // namespace platform::host
