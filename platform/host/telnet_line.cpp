// Telnet connections: a listener, an inherited socket or a connection out.
#include "platform/host/telnet_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/host/host_signals.h"

namespace platform::host {

TelnetLine::TelnetLine(int fd, bool passive)
    : codec_(std::make_unique<TelnetCodec>(passive)), fd_(fd), passive_(passive) {}

TelnetLine::TelnetLine(std::string address, std::string port, int accept_limit_ms, int opening_ms)
    : listening_(true),
      accept_limit_ms_(accept_limit_ms),
      opening_ms_(opening_ms),
      address_(std::move(address)),
      port_(std::move(port)) {}

TelnetLine::~TelnetLine() {
  // The accepted connection is ours; an inherited socket belongs to the BBS.
  if (listening_ && fd_ >= 0) ::close(fd_);
}

std::string TelnetLine::Describe() const {
  if (listening_) return "telnet on " + address_ + ":" + port_;
  return "telnet socket " + std::to_string(fd_) + (passive_ ? ", negotiated by the BBS" : "");
}

bool TelnetLine::OpenDevice(std::string& error) {
  if (listening_ && !Accept(error)) return false;
  if (!Adopt(fd_, fd_, error)) return false;
  // The driver gathers its output into few writes; Nagle's algorithm would only
  // hold the small ones back. Not a TCP socket: the call fails and nothing changes.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // An accepted caller has had the offers already and answered them.
  if (!listening_) codec_->Start();
  return true;
}

void TelnetLine::Encode(std::string_view data, std::string& wire) {
  codec_->Send(data);
  // Negotiation answers still queued go first, in the order they were made.
  wire.append(codec_->TakeWire());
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
  // Room for a caller to queue behind a connection being looked at.
  const bool bound = ::bind(listener, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listener, 8) == 0;
  ::freeaddrinfo(found);
  if (!bound) {
    error = "cannot listen on " + address_ + ":" + port_ + ": " + std::strerror(errno);
    ::close(listener);
    return false;
  }
  // Waits for the caller; SIGHUP or SIGTERM from the BBS gives up, and so does
  // the accept limit. The sysop's screen is drawn first, so the status row
  // tells what the door waits for.
  RunBeforeWait();
  const auto now_ms = [] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
  };
  const std::int64_t deadline_ms = now_ms() + accept_limit_ms_;
  int failure = 0;
  while (!HangupSignalled()) {
    const std::int64_t left_ms = deadline_ms - now_ms();
    if (left_ms <= 0) break;
    pollfd polled{listener, POLLIN, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(std::min<std::int64_t>(left_ms, 500)));
    if (ready < 0 && errno != EINTR) {
      failure = errno;
      break;
    }
    if (ready <= 0) continue;
    const int candidate = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (candidate < 0) {
      if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
        failure = errno;
        break;
      }
      continue;
    }
    const std::int64_t wait_ms = std::min<std::int64_t>(opening_ms_, std::max<std::int64_t>(deadline_ms - now_ms(), 1));
    if (AnswersTheOpening(candidate, static_cast<int>(wait_ms))) {
      fd_ = candidate;
      break;
    }
    // Not the caller: a scan, a probe, a client that left. Listen on.
    ::close(candidate);
  }
  ::close(listener);
  if (fd_ < 0) {
    const std::string where = "no caller on " + address_ + ":" + port_;
    if (HangupSignalled()) {
      error = where + ": the door was told to stop";
    } else if (failure != 0) {
      error = where + ": " + std::strerror(failure);
    } else {
      error = where + " within " + std::to_string(accept_limit_ms_ / 1000) + " seconds";
    }
    return false;
  }
  return true;
}

bool TelnetLine::AnswersTheOpening(int candidate, int wait_ms) {
  codec_ = std::make_unique<TelnetCodec>();
  codec_->Start();
  const std::string offers = codec_->TakeWire();
  if (::send(candidate, offers.data(), offers.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
      static_cast<ssize_t>(offers.size())) {
    return false;
  }
  pollfd polled{candidate, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&polled, 1, wait_ms);
  } while (ready < 0 && errno == EINTR && !HangupSignalled());
  if (ready <= 0) return false;
  // The answer stays queued for the line to read; a close reads as nothing.
  char first = 0;
  return ::recv(candidate, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

}  // namespace platform::host
