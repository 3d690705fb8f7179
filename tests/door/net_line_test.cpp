// The real door binary with its caller on a socket pair (DOOR_COM1=raw:FD or
// socket:FD): what the caller sees, and how the door ends.
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/door_binary.h"
#include "tests/support/loopback.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;

constexpr int kDoorFd = 3;
constexpr int kPatienceMs = 20'000;  // a safety net against a hung door, not a measurement

class NetDoorTest : public ::testing::Test {
 protected:
  // A copy of the sample BBS whose drop file makes the caller remote.
  void PrepareBbs(int minutes_left) {
    testing_support::CopySample(dir_.Path());
    dir_.Write("RA/DORINFO1.DEF",
               "Quorva Sample BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400\r\n\r\nJOHN\r\nCALLER\r\nTown\r\n1\r\n100\r\n" +
                   std::to_string(minutes_left) + "\r\n");
  }

  void Start(const std::string& kind) {
    // Not close-on-exec: the door's end may be kDoorFd already.
    testing_support::SocketPair pair = testing_support::LocalPair(SOCK_STREAM);
    ASSERT_TRUE(pair.door.IsOpen());
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(pair.door.Fd(), kDoorFd);
      if (pair.door.Fd() != kDoorFd) pair.door.Close();
      pair.peer.Close();
      ::setenv("DOOR_COM1", (kind + ":" + std::to_string(kDoorFd)).c_str(), 1);
      if (::chdir(dir_.Path().c_str()) != 0) ::_exit(126);
      if (::freopen("/dev/null", "r", stdin) == nullptr || ::freopen("/dev/null", "w", stdout) == nullptr) {
        ::_exit(126);
      }
      const std::string binary = (BuildDir() / "quorva").string();
      ::execl(binary.c_str(), binary.c_str(), "RA", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    peer_ = std::move(pair.peer);
  }

  // Reads until `wanted` has arrived (or the door closes the line); true if it came.
  // As a caller does: presses the key again now and then until `wanted` comes,
  // since a key that lands before a prompt's purge is thrown away.
  bool PressUntil(const std::string& key, const std::string& wanted) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Send(key);
      if (ReadUntil(wanted, 3000)) return true;
    }
    return false;
  }

  bool ReadUntil(const std::string& wanted, int patience_ms = kPatienceMs) {
    char buffer[65536];
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    while (received_.find(wanted) == std::string::npos) {
      // The MORE prompt keeps sending, so the patience is for the whole wait,
      // on the clock: counting reads would run out early while the prompt animates.
      if (std::chrono::steady_clock::now() >= give_up) return false;
      pollfd polled{peer_.Fd(), POLLIN, 0};
      const int ready = ::poll(&polled, 1, 100);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (ready == 0) continue;
      const ssize_t count = ::read(peer_.Fd(), buffer, sizeof buffer);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) {
        ADD_FAILURE() << "the line ended: read gave " << count << ", errno " << errno;
        return false;
      }
      received_.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(peer_.Fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int WaitForExit() {
    int status = 0;
    for (int waited = 0; waited < kPatienceMs; waited += 10) {
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10'000);
    }
    return -1;
  }

  // No answer to the request, then the hang-up at the refusal's key prompt.
  void HangUpAtTheRefusal(bool key_first) {
    PrepareBbs(60);
    Start("raw");
    ASSERT_TRUE(ReadUntil("Press Any Key")) << received_;
    if (key_first) Send(" ");
    const auto hung_up = std::chrono::steady_clock::now();
    peer_.Close();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(2));
  }

  ~NetDoorTest() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }

  testing_support::TempDir dir_;
  pid_t child_ = -1;
  testing_support::Descriptor peer_;  // the caller's end
  std::string received_;
};

TEST_F(NetDoorTest, AnsiCallerPagesThroughAndHangsUp) {
  PrepareBbs(60);
  Start("raw");
  ASSERT_TRUE(ReadUntil("\x1b[6n\b\b\b\b")) << received_;
  EXPECT_EQ(received_.rfind("\x1b[6n\b\b\b\b", 0), 0u) << "the session starts with the request";
  Send("\x1b[1;1R");
  ASSERT_TRUE(ReadUntil("Ada Kowalski")) << "no list";
  // A key that arrives before the prompt's first purge is thrown away, so wait
  // for the prompt itself.
  ASSERT_TRUE(ReadUntil("Callers So Far!")) << "no page end";
  EXPECT_EQ(received_.find("Olu Adeyemi"), std::string::npos) << "the second page waits for a key";
  const std::size_t first_page = received_.size();
  ASSERT_TRUE(PressUntil(" ", "Olu Adeyemi")) << "no second page: " << received_.substr(received_.size() > 600 ? received_.size() - 600 : 0);
  EXPECT_GT(received_.size(), first_page);
  peer_.Close();
  EXPECT_EQ(WaitForExit(), 0) << "a hang-up ends the door cleanly, not by SIGPIPE";
}

TEST_F(NetDoorTest, NoTimeLeftEndsByTheTimeLimit) {
  PrepareBbs(0);
  Start("raw");
  // The time limit ends the session during the ANSI check.
  ASSERT_TRUE(ReadUntil("* Daily time limit has been exceeded!")) << received_;
  EXPECT_NE(received_.find("00:00:00"), std::string::npos) << received_;
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(NetDoorTest, OneMinuteLeftGivesTheWarning) {
  PrepareBbs(1);
  Start("raw");
  ASSERT_TRUE(ReadUntil("* You have less then 1 minute left online!")) << received_;
  EXPECT_EQ(received_.rfind("\x1b[6n\b\b\b\b", 0), 0u);
  EXPECT_NE(received_.find("\a\a"), std::string::npos) << "two beeps come with the warning";
  peer_.Close();
  EXPECT_EQ(WaitForExit(), 0);
}

// The door sleeps at the prompt until something can change; a caller who
// hangs up there, with or without a last key, must still end it at once.
TEST_F(NetDoorTest, HangUpAtTheRefusalsKeyPromptEndsTheDoorAtOnce) {
  HangUpAtTheRefusal(false);
}

TEST_F(NetDoorTest, KeyAndHangUpAtTheRefusalsKeyPromptEndTheDoorAtOnce) {
  HangUpAtTheRefusal(true);
}

TEST_F(NetDoorTest, TelnetCallerIsNegotiatedWith) {
  PrepareBbs(60);
  Start("socket");
  ASSERT_TRUE(ReadUntil("\x1b[6n")) << received_;
  EXPECT_EQ(received_.rfind("\xff\xfb\x01", 0), 0u) << "telnet offers come first";
  // The answer with a negotiation reply in the middle of it.
  Send("\x1b[1;\xff\xfd\x01" "1R");
  ASSERT_TRUE(ReadUntil("Ada Kowalski")) << "no list";
  peer_.Close();
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
