// The real door under load and under signals: a caller who answers at once is
// heard, a hang-up ends a door stuck writing to a caller who reads nothing, and
// every signal that ends the door gives the sysop's terminal back first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::BuildDir;

constexpr int kDoorFd = 3;
constexpr char kRemoteDropFile[] =
    "Quorva Sample BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400\r\n\r\nJOHN\r\nCALLER\r\nTown\r\n1\r\n100\r\n60\r\n";
const std::string kPromptStart = "\r\n" + std::string(33, ' ');  // after the page-end message

struct Door {
  pid_t pid = -1;
  testing_support::Descriptor caller;  // the caller's end of the line; none for a local door
  int terminal = -1;                   // the master side of the sysop's terminal; -1 without one
};

struct DoorOptions {
  bool remote = true;
  bool sysop_terminal = false;
  // The line's buffers at their smallest, so a caller who reads nothing blocks
  // the door's writes within a page.
  bool small_buffers = false;
  // The processor the door runs on; -1: any.
  int cpu = -1;
};

// The door in `directory` (the BBS in RA/, or no arguments for a local door's
// syntax screen) with its caller on a socket pair as raw:3.
Door StartDoor(const fs::path& directory, const DoorOptions& options) {
  Door door;
  testing_support::SocketPair pair;
  if (options.remote) {
    // Close-on-exec: no later door may hold this caller's end, or its hang-up would not show.
    pair = testing_support::LocalPair(SOCK_STREAM | SOCK_CLOEXEC);
    if (!pair.door.IsOpen()) return door;
    if (options.small_buffers) {
      const int smallest = 1;  // the kernel raises it to its minimum
      ::setsockopt(pair.door.Fd(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest);
      ::setsockopt(pair.peer.Fd(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    }
  }
  int terminal = -1;
  int sysop_side = -1;
  if (options.sysop_terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&terminal, &sysop_side, nullptr, nullptr, &size) != 0) return door;
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(sysop_side, F_SETFD, FD_CLOEXEC);
  }
  const std::string binary = (BuildDir() / "quorva").string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    if (options.cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(options.cpu, &one);
      ::sched_setaffinity(0, sizeof one, &one);
    }
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (sysop_side >= 0) {
      ::ioctl(sysop_side, TIOCSCTTY, 0);
      ::dup2(sysop_side, STDIN_FILENO);
      ::dup2(sysop_side, STDOUT_FILENO);
    } else {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
    }
    const int null_err = ::open("/dev/null", O_WRONLY);
    ::dup2(null_err, STDERR_FILENO);
    if (pair.door.IsOpen()) {
      if (pair.door.Fd() == kDoorFd) {
        ::fcntl(kDoorFd, F_SETFD, 0);  // dup2 onto itself would leave close-on-exec set
      } else {
        ::dup2(pair.door.Fd(), kDoorFd);
      }
      ::setenv("DOOR_COM1", ("raw:" + std::to_string(kDoorFd)).c_str(), 1);
    } else {
      ::unsetenv("DOOR_COM1");
    }
    ::unsetenv("DOOR_SCREEN_DUMP");
    ::setenv("TERM", "xterm", 1);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (options.remote) {
      ::execl(binary.c_str(), binary.c_str(), "RA", static_cast<char*>(nullptr));
    } else {
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  pair.door.Close();
  if (sysop_side >= 0) ::close(sysop_side);
  door.pid = child;
  door.caller = std::move(pair.peer);
  door.terminal = terminal;
  return door;
}

// Appends what has arrived on `fd` within `milliseconds`; false once it has ended.
bool ReadSome(int fd, std::string& into, int milliseconds) {
  pollfd polled{fd, POLLIN, 0};
  if (::poll(&polled, 1, milliseconds) <= 0) return true;
  char buffer[65536];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// The exit status within `milliseconds`, or -1 if the door is still running.
int WaitForEnd(pid_t pid, int milliseconds, int terminal = -1) {
  const auto give_up = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::string drawn;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    // The sysop's terminal is read meanwhile, as a terminal would.
    if (terminal >= 0) {
      ReadSome(terminal, drawn, 5);
    } else {
      ::poll(nullptr, 0, 5);
    }
  } while (Clock::now() < give_up);
  return -1;
}

void EndDoor(Door& door) {
  if (door.pid > 0) {
    ::kill(door.pid, SIGKILL);
    ::waitpid(door.pid, nullptr, 0);
  }
  door.caller.Close();
  if (door.terminal >= 0) ::close(door.terminal);
  door = {};
}

bool Cooked(int terminal) {
  termios modes{};
  return ::tcgetattr(terminal, &modes) == 0 && (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

class LoadAndSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(BuildDir() / "sample", dir_.Path(), fs::copy_options::recursive);
    dir_.Write("RA/DORINFO1.DEF", kRemoteDropFile);
  }
  void TearDown() override {
    for (Door& door : doors_) EndDoor(door);
  }

  testing_support::TempDir dir_;
  std::vector<Door> doors_;
};

TEST_F(LoadAndSignalsTest, ACallerWhoAnswersTheMomentAPageEndsTurnsItEveryTime) {
  // Fifty doors at once on one processor load the host, so any door may lose
  // the processor between two system calls while its caller, elsewhere,
  // answers the ANSI check and presses one key the moment the first page's
  // prompt begins, never again.
  constexpr int kDoors = 50;
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  struct Caller {
    std::string received;
    bool answered = false;
    bool pressed = false;
    bool turned = false;
    bool ended = false;
  };
  std::vector<Caller> callers(kDoors);
  for (int i = 0; i < kDoors; ++i) {
    doors_.push_back(StartDoor(dir_.Path(), {.cpu = cpu}));
    ASSERT_GT(doors_.back().pid, 0);
  }
  // A missed key leaves its door at the prompt for ever: the patience is a
  // safety net, several MORE cycles long.
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  int turned = 0;
  while (turned < kDoors && Clock::now() < give_up) {
    std::vector<pollfd> polled;
    for (std::size_t i = 0; i < doors_.size(); ++i) {
      polled.push_back({callers[i].ended ? -1 : doors_[i].caller.Fd(), POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
    for (int i = 0; i < kDoors; ++i) {
      if ((polled[static_cast<std::size_t>(i)].revents & POLLIN) == 0) continue;
      Caller& caller = callers[static_cast<std::size_t>(i)];
      char buffer[65536];
      const ssize_t got = ::read(doors_[static_cast<std::size_t>(i)].caller.Fd(), buffer, sizeof buffer);
      if (got <= 0) {
        caller.ended = true;  // the door ended the line: its key was never heard
        continue;
      }
      caller.received.append(buffer, static_cast<std::size_t>(got));
      const int fd = doors_[static_cast<std::size_t>(i)].caller.Fd();
      if (!caller.answered && caller.received.find("\x1b[6n") != std::string::npos) {
        caller.answered = ::write(fd, "\x1b[5;1R", 6) == 6;
      }
      const std::size_t page_end = caller.received.find("Callers So Far!");
      if (!caller.pressed && page_end != std::string::npos &&
          caller.received.find(kPromptStart, page_end) != std::string::npos) {
        caller.pressed = ::write(fd, " ", 1) == 1;
      }
      if (caller.pressed && !caller.turned && caller.received.find("Total of ") != std::string::npos) {
        caller.turned = true;
        ++turned;
      }
    }
  }
  EXPECT_EQ(turned, kDoors) << "callers whose one key was thrown away";
  for (Door& door : doors_) {
    door.caller.Close();  // the hang-up: each door ends as at any other
  }
  for (Door& door : doors_) {
    const int status = WaitForEnd(door.pid, 10'000);
    door.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST_F(LoadAndSignalsTest, HangupOrTerminationEndsADoorStuckWritingToACallerWhoReadsNothing) {
  for (const int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    doors_.push_back(StartDoor(dir_.Path(), {.remote = true, .sysop_terminal = true, .small_buffers = true}));
    Door& door = doors_.back();
    ASSERT_GT(door.pid, 0);
    // The caller answers the ANSI check and from then on reads nothing.
    std::string received;
    std::string drawn;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (received.find("\x1b[6n") == std::string::npos && Clock::now() < give_up) {
      ASSERT_TRUE(ReadSome(door.caller.Fd(), received, 20));
      ReadSome(door.terminal, drawn, 0);
    }
    ASSERT_EQ(::write(door.caller.Fd(), "\x1b[5;1R", 6), 6);
    // The detection's pause and the page: the line fills within the page.
    const auto settle = Clock::now() + std::chrono::milliseconds(2'500);
    while (Clock::now() < settle) ReadSome(door.terminal, drawn, 20);
    char queued[65536];
    const ssize_t waiting = ::recv(door.caller.Fd(), queued, sizeof queued, MSG_PEEK | MSG_DONTWAIT);
    ASSERT_GT(waiting, 0);
    ASSERT_EQ(std::string(queued, static_cast<std::size_t>(waiting)).find("So Far!"), std::string::npos)
        << "the door is still writing the page";
    ASSERT_FALSE(Cooked(door.terminal)) << "the sysop's keyboard is raw while the door runs";

    const auto signalled = Clock::now();
    ASSERT_EQ(::kill(door.pid, signal_number), 0);
    const int status = WaitForEnd(door.pid, 5'000, door.terminal);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    ASSERT_NE(status, -1) << "still running 5 s after the signal";
    door.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(took.count(), 1'000);
    EXPECT_TRUE(Cooked(door.terminal)) << "the sysop's terminal is given back";
  }
}

TEST_F(LoadAndSignalsTest, EverySignalThatEndsTheDoorGivesTheTerminalBackFirst) {
  std::vector<int> fatal = {SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,    SIGFPE,  SIGUSR1,
                            SIGSEGV, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,   SIGPOLL, SIGPWR,
                            SIGSYS,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (const int signal_number : fatal) {
    SCOPED_TRACE(strsignal(signal_number));
    doors_.push_back(StartDoor(dir_.Path(), {.remote = false, .sysop_terminal = true}));
    Door& door = doors_.back();
    ASSERT_GT(door.pid, 0);
    std::string drawn;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (drawn.find("Press Any Key") == std::string::npos && Clock::now() < give_up) {
      ASSERT_TRUE(ReadSome(door.terminal, drawn, 20));
    }
    ASSERT_FALSE(Cooked(door.terminal));
    const std::size_t before = drawn.size();

    ASSERT_EQ(::kill(door.pid, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(door.pid, &status, 0), door.pid);
    door.pid = -1;
    while (ReadSome(door.terminal, drawn, 50) && drawn.size() > before &&
           drawn.find("\x1b[?25h", before) == std::string::npos) {
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(Cooked(door.terminal)) << "keys echo and edit again";
    EXPECT_NE(drawn.find("\x1b[0m\x1b[?25h", before), std::string::npos) << "colours reset and the cursor shown";
  }
}

TEST_F(LoadAndSignalsTest, AFileSizeSignalLeavesTheDoorRunning) {
  // SIGXFSZ is ignored: a write past the limit fails and the I/O error exit
  // says which; the signal itself must not end the door unheard.
  doors_.push_back(StartDoor(dir_.Path(), {.remote = false, .sysop_terminal = true}));
  Door& door = doors_.back();
  std::string drawn;
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (drawn.find("Press Any Key") == std::string::npos && Clock::now() < give_up) {
    ASSERT_TRUE(ReadSome(door.terminal, drawn, 20));
  }
  ASSERT_EQ(::kill(door.pid, SIGXFSZ), 0);
  EXPECT_EQ(WaitForEnd(door.pid, 300, door.terminal), -1);
  ASSERT_EQ(::write(door.terminal, "x", 1), 1);
  const int status = WaitForEnd(door.pid, 10'000, door.terminal);
  door.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Cooked(door.terminal));
}

}  // namespace
