// The door on a pseudo-terminal, stopped and continued as a shell's Ctrl-Z and fg do.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/door_binary.h"

namespace {

using testing_support::BuildDir;

class TerminalStopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (door_ > 0) ::kill(door_, SIGKILL);
    if (leader_ > 0) {
      ::kill(leader_, SIGKILL);
      ::waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // The door alone (the syntax screen, which waits for a key) as a shell runs a
  // job: in a process group of its own in the foreground of the terminal, with
  // the session leader waiting for it. A stop reaches only such a group: the
  // kernel drops it for a group that no shell watches.
  void StartDoor() {
    const std::string binary = (BuildDir() / "quorva").string();
    int pid_pipe[2];
    ASSERT_EQ(::pipe(pid_pipe), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    leader_ = ::forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(leader_, 0);
    if (leader_ == 0) {
      ::close(pid_pipe[0]);
      const pid_t door = ::fork();
      if (door == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::unsetenv("DOOR_COM1");
        ::unsetenv("DOOR_SCREEN_DUMP");
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::setpgid(door, door);
      (void)!::write(pid_pipe[1], &door, sizeof door);
      int status = 0;
      while (::waitpid(door, &status, 0) < 0) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    ::close(pid_pipe[1]);
    ASSERT_EQ(::read(pid_pipe[0], &door_, sizeof door_), static_cast<ssize_t>(sizeof door_));
    ::close(pid_pipe[0]);
    ASSERT_TRUE(ReadUntil("Press Any Key")) << output_;
  }

  // Reads the door's terminal output until it holds `text` (after what was seen).
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (output_.find(text, seen_) != std::string::npos) {
        seen_ = output_.find(text, seen_) + text.size();
        return true;
      }
      pollfd wait{master_, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
  }

  // The state letter of /proc/PID/stat: 'T' while stopped.
  bool DoorIsInState(char state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream stat("/proc/" + std::to_string(door_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const std::size_t name_end = text.rfind(')');
      if (name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == state) return true;
      ::poll(nullptr, 0, 10);
    }
    return false;
  }

  bool KeysAreRaw() {
    termios modes{};
    if (::tcgetattr(master_, &modes) != 0) return false;
    return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }

  pid_t leader_ = -1;
  pid_t door_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
};

TEST_F(TerminalStopTest, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
  StartDoor();
  ASSERT_TRUE(KeysAreRaw());

  ASSERT_EQ(::kill(door_, SIGTSTP), 0);
  ASSERT_TRUE(DoorIsInState('T'));
  EXPECT_FALSE(KeysAreRaw()) << "the shell must get its line editing back";
  EXPECT_TRUE(ReadUntil("\033[0m\033[?25h")) << "colours reset and the cursor shown";

  ASSERT_EQ(::kill(door_, SIGCONT), 0);
  EXPECT_TRUE(ReadUntil("\033[2J")) << "the whole screen is drawn again";
  EXPECT_TRUE(ReadUntil("Press Any Key"));
  EXPECT_TRUE(KeysAreRaw());

  ASSERT_EQ(::write(master_, "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(leader_, &status, 0), leader_);
  leader_ = door_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
