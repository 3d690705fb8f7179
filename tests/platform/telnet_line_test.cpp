// The listening telnet line: which connection is the caller, and how long it is waited for.
#include "platform/host/telnet_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host/wait_set.h"

namespace platform::host {
namespace {

// A loopback address whose port nobody listens on right now, found by the kernel.
sockaddr_in FreeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return address;
}

// Connects, trying until the line listens; -1 when it never does.
int Connect(const sockaddr_in& address) {
  for (int attempt = 0; attempt < 5000; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    ::usleep(1000);
  }
  return -1;
}

std::string ReadSome(int fd, int wait_ms) {
  pollfd polled{fd, POLLIN, 0};
  if (::poll(&polled, 1, wait_ms) <= 0) return {};
  char buffer[256];
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

class TelnetLineTest : public ::testing::Test {
 protected:
  WaitSet waits_;
  sockaddr_in address_ = FreeLoopbackPort();
  std::string port_ = std::to_string(ntohs(address_.sin_port));
};

TEST_F(TelnetLineTest, AConnectionThatLeavesOrStaysSilentIsNotTheCaller) {
  TelnetLine line("127.0.0.1", port_, 20'000, 300);
  std::string error;
  bool opened = false;
  std::thread door([&] { opened = line.Open(error); });

  const int scan = Connect(address_);  // opens and closes at once
  ASSERT_GE(scan, 0);
  ::close(scan);
  const int silent = Connect(address_);  // opens and never answers
  ASSERT_GE(silent, 0);
  const int caller = Connect(address_);
  ASSERT_GE(caller, 0);
  // The caller's telnet client answers the offers once they come.
  std::string offers;
  for (int i = 0; i < 50 && offers.size() < 12; ++i) offers += ReadSome(caller, 100);
  EXPECT_EQ(offers.substr(0, 3), "\xff\xfb\x01");
  ASSERT_EQ(::write(caller, "\xff\xfd\x01k", 4), 4);
  door.join();
  ::close(silent);

  ASSERT_TRUE(opened) << error;
  std::string data;
  line.ReadAvailable(data, 64);
  EXPECT_EQ(data, "k") << "the answer and what came with it are the caller's";
  line.Send("hello");
  std::string received;
  for (int i = 0; i < 50 && received.find("hello") == std::string::npos; ++i) received += ReadSome(caller, 100);
  EXPECT_NE(received.find("hello"), std::string::npos);
  EXPECT_TRUE(line.CarrierPresent());
  ::close(caller);
}

TEST_F(TelnetLineTest, NoCallerWithinTheAcceptLimitFailsTheOpenWithAReason) {
  TelnetLine line("127.0.0.1", port_, 1'000, 300);
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(line.Open(error));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(error, "no caller on 127.0.0.1:" + port_ + " within 1 seconds");
  EXPECT_FALSE(line.CarrierPresent());
}

}  // namespace
}  // namespace platform::host
