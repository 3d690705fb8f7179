// Test support: sockets on the loopback interface and connected pairs, each closed by its owner.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

namespace testing_support {

// One descriptor (a socket, a pty end), closed when its owner goes; moved, never copied.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Hangs up this end now, as a caller or a BBS does.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// 127.0.0.1 and `port` (host order) as a socket address.
inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A TCP listener on 127.0.0.1, on a port the kernel picks. Close-on-exec, so a
// door the test starts inherits only what the test hands down. Not IsOpen()
// when the kernel refused it.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 1) {
    Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (!fd.IsOpen() || ::bind(fd.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Fd(), backlog) != 0 ||
        ::getsockname(fd.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    fd_ = std::move(fd);
  }

  bool IsOpen() const { return fd_.IsOpen(); }
  int Fd() const { return fd_.Fd(); }
  // 0 when not open.
  int Port() const { return port_; }

  // The next connection, waited for at most `timeout`; not IsOpen() when none came.
  Descriptor Accept(std::chrono::milliseconds timeout) const {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (fd_.IsOpen()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now()).count();
      if (left < 0) break;
      pollfd polled{fd_.Fd(), POLLIN, 0};
      const int ready = ::poll(&polled, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const int accepted = ::accept4(fd_.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0) return Descriptor(accepted);
      if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) break;
    }
    return Descriptor();
  }

  // Stops listening: a connection tried after this is refused.
  void Close() { fd_.Close(); }

 private:
  Descriptor fd_;
  int port_ = 0;
};

// A loopback port that nobody listens on right now: the kernel's pick, given back at once.
inline int FreeLoopbackPort() {
  LoopbackListener probe;
  return probe.Port();
}

// A connection to 127.0.0.1:`port`, tried again every millisecond for up to
// `patience` while nothing listens there yet (a door that is still starting).
// Not IsOpen() when it never connected.
inline Descriptor ConnectLoopback(int port, std::chrono::milliseconds patience = std::chrono::milliseconds(0)) {
  const sockaddr_in address = LoopbackAddress(port);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (true) {
    Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) return fd;
    if (::connect(fd.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (std::chrono::steady_clock::now() >= give_up) return Descriptor();
    ::usleep(1000);
  }
}

// Two connected ends: the door's and its peer's.
struct SocketPair {
  Descriptor door;
  Descriptor peer;
};

// A local (AF_UNIX) pair of `type`, e.g. SOCK_STREAM | SOCK_CLOEXEC; neither
// end IsOpen() when the kernel refused it.
inline SocketPair LocalPair(int type = SOCK_STREAM | SOCK_CLOEXEC) {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, type, 0, fds) != 0) return {};
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

// A TCP connection over the loopback interface, for what only TCP has (Nagle's
// algorithm, TCP_NODELAY); neither end IsOpen() when it could not be made.
inline SocketPair LoopbackPair() {
  const LoopbackListener listener;
  Descriptor peer = ConnectLoopback(listener.Port());
  if (!peer.IsOpen()) return {};
  Descriptor door = listener.Accept(std::chrono::seconds(5));
  if (!door.IsOpen()) return {};
  return {std::move(door), std::move(peer)};
}

}  // namespace testing_support
