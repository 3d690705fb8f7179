// The real door started on a caller's line that cannot serve: a DOOR32.SYS
// handle the BBS did not pass or that is no socket, a line that does not open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;
using namespace std::chrono_literals;

// The child sees whatever the BBS passes under this number, so a case that hands something down
// must name 5 on its line. It lies above 3 and 4, which two cases need closed.
constexpr int kHandedDown = 5;
constexpr auto kPatience = 20s;
const std::string kFileBytes = "the BBS's own file\n";

std::string Door32(const std::string& handle) {
  return "2\r\n" + handle + "\r\n38400\r\nTest BBS 1.0\r\n7\r\nJane Doe\r\nJD\r\n20\r\n60\r\n1\r\n1\r\n";
}

std::string RemoteDorinfo() {
  std::string bytes;
  for (const char* line : {"Test BBS", "Sam", "Sysop", "COM1", "38400", "", "JANE", "DOE", "Town", "1", "100", "60"}) {
    bytes += std::string(line) + "\r\n";
  }
  return bytes;
}

// Puts `fd` at kHandedDown in the child, open across the exec.
void HandDown(int fd) {
  // dup2 to another number makes a copy without close-on-exec, but dup2 onto the same number
  // changes nothing. A descriptor that already is 5 therefore needs its flag cleared by hand, or
  // the exec would close it.
  if (fd == kHandedDown) {
    ::fcntl(fd, F_SETFD, 0);
  } else {
    ::dup2(fd, kHandedDown);
  }
}

struct Ended {
  int exit_code = -1;
  std::string err;
};

// Run forks the real door in a private copy of the sample BBS and gives back its exit code and
// standard error. A test writes its drop file below dir_ before the call, since the door starts in
// that directory and is given relative paths.
class CallerLineTest : public ::testing::Test {
 protected:
  CallerLineTest() {
    fs::copy(BuildDir() / "sample", dir_.Path(), fs::copy_options::recursive);
    // The copied log may hold lines from earlier runs in the sample. Once emptied here it is not
    // truncated again, so a session in any of a test's runs would show in it.
    std::ofstream(dir_.Path() / "RA" / "RA.LOG", std::ios::binary | std::ios::trunc);
  }

  // The door as a BBS starts it, standard input and output on /dev/null and
  // no descriptor beyond them but `handed_down` (-1: none) as kHandedDown.
  // `hang_up_after`: the BBS's SIGHUP that long after the start (0: none).
  Ended Run(const std::vector<std::string>& given, int handed_down,
            std::chrono::milliseconds hang_up_after = std::chrono::milliseconds(0)) {
    const fs::path err = dir_.Path() / "stderr.txt";
    std::vector<std::string> arguments = {(BuildDir() / "quorva").string()};
    arguments.insert(arguments.end(), given.begin(), given.end());
    const pid_t child = ::fork();
    if (child == 0) {
      // A line set in the test runner's own environment must not reach the door and stand in for
      // the one under test.
      for (int n = 1; n <= 8; ++n) ::unsetenv(("DOOR_COM" + std::to_string(n)).c_str());
      ::unsetenv("DOOR_SCREEN_DUMP");
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), STDERR_FILENO);
      ::close(null);
      // The copy has to be made before the loop below closes everything from 3 up, the original
      // included. A file open as 7, say, is first copied to 5, and then 7 is closed.
      if (handed_down >= 0) HandDown(handed_down);
      // Only what the BBS means to pass: the test runner's own descriptors stay behind.
      for (int fd = 3; fd < 1024; ++fd) {
        if (handed_down < 0 || fd != kHandedDown) ::close(fd);
      }
      // The codes 126 here and 127 after a failed exec differ from the 0 and 69 the tests expect,
      // so a door that never started cannot pass for one that answered.
      if (::chdir(dir_.Path().c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Ended ended;
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto give_up = started + kPatience;
    bool hung_up = false;
    // WNOHANG keeps the wait from blocking, so the same loop can send the hang-up and watch the
    // deadline, looking again every 10 ms.
    while (::waitpid(child, &status, WNOHANG) != child) {
      // The flag limits the hang-up to one signal. With 1000 ms given, the first pass at or after
      // one second sends it, and later passes only wait for the end.
      if (hang_up_after.count() > 0 && !hung_up && std::chrono::steady_clock::now() >= started + hang_up_after) {
        ::kill(child, SIGHUP);
        hung_up = true;
      }
      if (std::chrono::steady_clock::now() >= give_up) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the door did not end";
        break;
      }
      ::usleep(10'000);
    }
    // A door ended by a signal, the SIGKILL at the deadline included, has no exit code and counts
    // as -1, which matches no expected result.
    ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.err = ReadFile(err);
    return ended;
  }

  static void ExpectOneLine(const Ended& ended, const std::string& naming) {
    // The message must be one whole line: a second line fails the count, and so does a message
    // without its newline.
    EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
    EXPECT_NE(ended.err.find(naming), std::string::npos) << ended.err;
  }

  testing_support::TempDir dir_;
};

TEST_F(CallerLineTest, ADoor32SysHandleTheDoorCannotUseIsOneLineAndExit69) {
  dir_.Write("node/file", kFileBytes);
  // Close-on-exec covers the original only. The door gets the file through the copy HandDown
  // makes, and only in the case that asks for it.
  const int file = ::open((dir_.Path() / "node" / "file").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  struct Case {
    const char* what;
    std::string handle;  // DOOR32.SYS line 2
    int handed_down;     // at kHandedDown in the door, -1 for none
    const char* reason;
  };
  const std::string here = std::to_string(kHandedDown);
  // 2147483648 is one more than the largest 32-bit int, and "3x" starts with a valid number, so a
  // reader that stops at the first letter would wrongly accept it.
  const Case kCases[] = {
      {"letters", "abc", -1, "no descriptor number"},
      {"empty", "", -1, "no descriptor number"},
      {"digits and a letter", "3x", -1, "no descriptor number"},
      {"past int", "2147483648", -1, "no descriptor number"},
      {"minus one", "-1", -1, "no descriptor number"},
      // The door's own wake-up pipe would take these numbers: the BBS passed neither.
      {"3", "3", -1, "descriptor 3 is not open"},
      {"4", "4", -1, "descriptor 4 is not open"},
      {"99", "99", -1, "descriptor 99 is not open"},
      {"a file", here, file, "is a regular file, not a socket"},
      {"a pipe", here, pipe_ends[1], "is a pipe, not a socket"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dir_.Write("node/DOOR32.SYS", Door32(c.handle));
    // No --line is given here, so the handle in DOOR32.SYS decides the caller's line.
    const Ended ended = Run({"RA", "--dropfile=node/DOOR32.SYS"}, c.handed_down);
    EXPECT_EQ(ended.exit_code, 69) << ended.err;
    ExpectOneLine(ended, "DOOR32.SYS's socket handle \"" + c.handle + "\" (line 2) is not usable");
    EXPECT_NE(ended.err.find(c.reason), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("--line=stdio"), std::string::npos) << "the likely cause: " << ended.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "RA" / "RA.LOG"), "") << "no session ran";
  }
  // The descriptor was opened for reading and writing, so bytes sent to it as if to a caller would
  // have changed the file.
  EXPECT_EQ(ReadFile(dir_.Path() / "node" / "file"), kFileBytes) << "no telnet offers written into a file";
  ::close(file);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_F(CallerLineTest, ALineThatNeverOpensIs69AndACallerWhoHangsUpIs0) {
  dir_.Write("node/DORINFO1.DEF", RemoteDorinfo());
  // The listener has to live until the end of the test, as it is what keeps its port in use for
  // the first case.
  const testing_support::LoopbackListener busy;
  const int busy_port = busy.Port();
  const int free_port = testing_support::FreeLoopbackPort();
  ASSERT_GT(busy_port, 0);
  ASSERT_GT(free_port, 0);
  testing_support::SocketPair pair = testing_support::LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  // With the peer closed first, the door finds the end of the line on its socket without any
  // timing in the test. That counts as a normal end, hence exit code 0.
  pair.peer.Close();  // the caller has gone before the door starts
  struct Case {
    const char* what;
    std::string line;
    int handed_down;
    int exit_code;
    const char* in_stderr;  // "" for nothing
    std::chrono::milliseconds hang_up_after{0};
  };
  // The free port serves twice: nothing listens there when the door connects, and the last case
  // has the door listen on it until the SIGHUP comes after one second.
  const Case kCases[] = {
      {"listen on an address in use", "listen:127.0.0.1:" + std::to_string(busy_port), -1, 69,
       "Address already in use"},
      {"socket on a descriptor not open", "socket:7", -1, 69, "descriptor 7 is not open"},
      {"connect refused", "connect:127.0.0.1:" + std::to_string(free_port), -1, 69, "refused"},
      {"a caller who hangs up", "socket:" + std::to_string(kHandedDown), pair.door.Fd(), 0, ""},
      {"the BBS hangs up while the door listens", "listen:127.0.0.1:" + std::to_string(free_port), -1, 0,
       "the door was told to stop", 1000ms},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Ended ended = Run({"RA", "--dropfile=node", "--line=" + c.line}, c.handed_down, c.hang_up_after);
    EXPECT_EQ(ended.exit_code, c.exit_code) << ended.err;
    if (c.exit_code == 69) {
      ExpectOneLine(ended, c.in_stderr);
      // A line that never opened must not be reported as a caller who was there and left.
      EXPECT_EQ(ended.err.find("Lost Carrier"), std::string::npos) << ended.err;
    } else {
      EXPECT_NE(ended.err.find(c.in_stderr), std::string::npos) << ended.err;
    }
  }
}

}  // namespace
