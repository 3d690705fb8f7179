// The listening telnet line: which connection is the caller, and how long it is waited for.
#include "platform/host/telnet_line.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host/wait_set.h"
#include "tests/support/loopback.h"

namespace platform::host {
namespace {

using testing_support::ConnectLoopback;
using testing_support::Descriptor;
using namespace std::chrono_literals;

// Waits up to `wait_ms` for input, then does a single read of at most 256 bytes. A timeout, an
// error and a closed peer all give an empty string, so callers that need more call it in a bounded
// loop.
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
  // Must stay above `port_`, which is built from it: members are initialised in the order
  // declared.
  int port_number_ = testing_support::FreeLoopbackPort();
  std::string port_ = std::to_string(port_number_);
};

TEST_F(TelnetLineTest, AConnectionThatLeavesOrStaysSilentIsNotTheCaller) {
  TelnetLine line("127.0.0.1", port_, 20'000, 300);
  std::string error;
  bool opened = false;
  // Open blocks until it has a caller or gives up, so it runs beside the connecting code. `opened`
  // and `error` belong to this thread until the join.
  std::thread door([&] { opened = line.Open(error); });

  // Each tries until the line listens.
  Descriptor scan = ConnectLoopback(port_number_, 5s);  // opens and closes at once
  ASSERT_TRUE(scan.IsOpen());
  scan.Close();
  Descriptor silent = ConnectLoopback(port_number_, 5s);  // opens and never answers
  ASSERT_TRUE(silent.IsOpen());
  const Descriptor caller = ConnectLoopback(port_number_, 5s);
  ASSERT_TRUE(caller.IsOpen());
  // The caller's telnet client answers the offers once they come.
  std::string offers;
  // Twelve bytes are four offers of three bytes each. They may come in pieces, hence up to 50
  // waits of 100 ms.
  for (int i = 0; i < 50 && offers.size() < 12; ++i) offers += ReadSome(caller.Fd(), 100);
  EXPECT_EQ(offers.substr(0, 3), "\xff\xfb\x01");
  // IAC DO ECHO and a key in one write, so the key arrives along with the answer that marks the
  // caller.
  ASSERT_EQ(::write(caller.Fd(), "\xff\xfd\x01k", 4), 4);
  door.join();
  // Held open until Open has returned, so the line had to pass it over for its silence, not for a
  // hangup.
  silent.Close();

  ASSERT_TRUE(opened) << error;
  std::string data;
  line.ReadAvailable(data, 64);
  EXPECT_EQ(data, "k") << "the answer and what came with it are the caller's";
  line.Send("hello");
  std::string received;
  for (int i = 0; i < 50 && received.find("hello") == std::string::npos; ++i) received += ReadSome(caller.Fd(), 100);
  EXPECT_NE(received.find("hello"), std::string::npos);
  EXPECT_TRUE(line.CarrierPresent());
}

TEST_F(TelnetLineTest, NoCallerWithinTheAcceptLimitFailsTheOpenWithAReason) {
  TelnetLine line("127.0.0.1", port_, 1'000, 300);
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(line.Open(error));
  const auto took = std::chrono::steady_clock::now() - started;
  // The limit is 1'000 ms; the lower bound leaves 100 ms of slack, the upper one catches an Open
  // that overstays.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(error, "no caller on 127.0.0.1:" + port_ + " within 1 seconds");
  EXPECT_FALSE(line.CarrierPresent());
}

}  // namespace
}  // namespace platform::host
