// The real door started as today's BBSes start it: options, node directories,
// DOOR32.SYS, a pty on standard I/O, an inherited socket, a connection out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::Descriptor;
using testing_support::LoopbackListener;
using testing_support::ReadFile;
using testing_support::SocketPair;
using namespace std::chrono_literals;

// The descriptor on which the door inherits its socket. The rows' raw:5 spells the same number
// out, so the two have to change together; the DOOR32.SYS rows take it from here.
constexpr int kInheritedFd = 5;
// The limit for one wait, not for a whole row: each ReadUntil and each WaitForExit starts its own
// 20 seconds.
constexpr auto kPatience = 20s;
// The ANSI request for the cursor's position. A terminal answers with row and column, as
// StartRow's default answer does with 1;1.
const std::string kCursorRequest = "\x1b[6n";

// Builds a DORINFO drop file of twelve lines. The rate is the fifth, the caller's first and last
// names are the seventh and eighth, and line_end is a parameter because one row needs LF alone.
std::string Dorinfo(const std::string& first, const std::string& last, const std::string& rate,
                    const std::string& line_end) {
  std::string bytes;
  for (const std::string& line : {std::string("Quorva Sample BBS"), std::string("Sam"), std::string("Sysop"),
                                  std::string("COM1"), rate, std::string(), first, last, std::string("Town"),
                                  std::string("1"), std::string("100"), std::string("60")}) {
    bytes += line + line_end;
  }
  return bytes;
}

// Builds a DOOR32.SYS: the leading 2 stands for a telnet connection, the next line carries the
// socket's descriptor and the sixth the caller's name.
std::string Door32(int handle, const std::string& name) {
  return "2\r\n" + std::to_string(handle) + "\r\n38400\r\nTest BBS 1.0\r\n7\r\n" + name + "\r\nDD\r\n20\r\n60\r\n1\r\n1\r\n";
}

// How the caller's end meets the door: a terminal on its standard input and output, a listening
// port it connects to, or a connected socket it inherits as kInheritedFd.
enum class Caller { Pty, Listener, Socket };

// One way of starting the door and what must come of it. An empty not_shown skips that check, and
// answer is what the caller's terminal replies to the cursor request.
struct StartRow {
  const char* what;
  std::vector<std::string> arguments;       // "{dir}" and "{port}" are filled in
  std::map<std::string, std::string> files;  // below the start directory, over the sample's
  Caller caller;
  std::string logged_name;                   // "> Quorvane Door Excuted by " ...
  std::string shown;                         // on the caller's first page
  std::string not_shown;
  std::string answer = "\x1b[1;1R";
};

std::string Fill(std::string text, const fs::path& dir, int port) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.string()},
                                   std::pair<std::string, std::string>{"{port}", std::to_string(port)}}) {
    // Each search starts again at the front of the text, so a value must not contain its own key,
    // or the loop would not end.
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

// Clears DOOR_COM1 to DOOR_COM8, so that a setting in the tester's shell cannot decide the door's
// line. It is called in the child, which leaves the test program's own environment alone.
void CleanEnvironment() {
  for (int n = 1; n <= 8; ++n) ::unsetenv(("DOOR_COM" + std::to_string(n)).c_str());
}

class BbsStartTest : public ::testing::Test {
 protected:
  BbsStartTest() {
    testing_support::CopySample(dir_.Path());
  }
  ~BbsStartTest() override {
    // child_ is still set when an ASSERT left the test before the door had been reaped. The test
    // for > 0 matters: kill with -1 would signal every process the user may signal. This body runs
    // before dir_ is destroyed, so the door is gone before its directory is.
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }

  // Reads from the caller's end until `wanted` has come; false on the clock running out or the line ending.
  bool ReadUntil(int fd, const std::string& wanted, std::string& received) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    char buffer[65536];
    // The search covers all that has been received, earlier calls included, because one read may
    // bring the wanted text along with what a previous call waited for.
    while (received.find(wanted) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      pollfd polled{fd, POLLIN, 0};
      // The short poll brings a silent line back to the time check every 100 ms instead of
      // blocking in read.
      if (::poll(&polled, 1, 100) <= 0) continue;
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      // A closed socket reads as 0, while a pty master whose other side has closed may give an
      // error on Linux; both count as the line ending.
      if (count <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
  }

  std::optional<int> WaitForExit() {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        // The pid is forgotten once it is reaped, since the system may give it to another process
        // that the destructor would then kill.
        child_ = -1;
        // A death by signal becomes 128 plus its number, as in a shell, so SIGKILL gives 137 and
        // cannot pass for an exit code of 0. An empty result means the time ran out.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10'000);
    }
    return std::nullopt;
  }

  testing_support::TempDir dir_;
  pid_t child_ = -1;
};

TEST_F(BbsStartTest, EachBbsWayOfStartingTheDoorReachesTheCaller) {
  // A rate other than 0 makes this a remote caller, which the rows that write it over the sample's
  // DORINFO1.DEF need.
  const std::string remote = Dorinfo("SAM", "SYSOP", "38400", "\r\n");
  // The names show which source the door used. With both drop files present, the log must have
  // Carl Caller from DORINFO1.DEF and not the DOOR32.SYS name, so that file supplies only the
  // handle. With -ALIAS the page shows The Sysop while the log keeps Sam Sysop.
  const StartRow kRows[] = {
      {"pty on stdio, node directory apart, lower-case LF-only dorinfo2.def",
       {"--dropfile={dir}/nodes/node2", "RA", "--line=stdio"},
       {{"nodes/node2/dorinfo2.def", Dorinfo("NORA", "NODE", "38400", "\n")}},
       Caller::Pty, "Nora Node", "Ada Kowalski", ""},
      {"connecting out to a BBS that listens",
       {"RA", "--line=connect:127.0.0.1:{port}"},
       {{"RA/DORINFO1.DEF", remote}},
       Caller::Listener, "Sam Sysop", "Ada Kowalski", ""},
      {"DORINFO1.DEF beside a DOOR32.SYS whose handle is an inherited telnet socket",
       {"RA", "--dropfile={dir}/nodes/n1"},
       {{"nodes/n1/DORINFO1.DEF", Dorinfo("CARL", "CALLER", "38400", "\r\n")},
        {"nodes/n1/DOOR32.SYS", Door32(kInheritedFd, "Not Read")}},
       Caller::Socket, "Carl Caller", "Ada Kowalski", "",
       // The BBS negotiated already: a telnet command inside the answer is stripped.
       std::string("\x1b[1;\xff\xf1" "1R")},
      {"DOOR32.SYS alone, given as a file",
       {"--dropfile={dir}/nodes/m/door32.sys", "RA"},
       {{"nodes/m/door32.sys", Door32(kInheritedFd, "Dora Door")}},
       Caller::Socket, "Dora Door", "Ada Kowalski", ""},
      {"--node among several node files",
       {"RA", "--dropfile={dir}/nodes/x", "--node=3", "--line=raw:5"},
       {{"nodes/x/DORINFO2.DEF", Dorinfo("NODE", "TWO", "38400", "\r\n")},
        {"nodes/x/DORINFO3.DEF", Dorinfo("NODE", "THREE", "38400", "\r\n")}},
       Caller::Socket, "Node Three", "Ada Kowalski", ""},
      {"-ALIAS after the options", {"--line=raw:5", "RA", "-ALIAS"}, {{"RA/DORINFO1.DEF", remote}}, Caller::Socket,
       "Sam Sysop", "The Sysop", ""},
      {"-ALIAS before an option", {"RA", "-ALIAS", "--line=raw:5"}, {{"RA/DORINFO1.DEF", remote}}, Caller::Socket,
       "Sam Sysop", "The Sysop", ""},
      {"no -ALIAS", {"RA", "--line", "raw:5"}, {{"RA/DORINFO1.DEF", remote}}, Caller::Socket, "Sam Sysop",
       "Ada Kowalski", "The Sysop"},
  };
  ::signal(SIGPIPE, SIG_IGN);
  for (const StartRow& row : kRows) {
    SCOPED_TRACE(row.what);
    // Emptied for each row, so that a log line found below was written by this row's door.
    std::ofstream(dir_.Path() / "RA" / "RA.LOG", std::ios::binary | std::ios::trunc);
    // An earlier row may have replaced this drop file, so the sample's copy is put back first and
    // the row's own files are written over it afterwards.
    std::ofstream(dir_.Path() / "RA" / "DORINFO1.DEF", std::ios::binary | std::ios::trunc)
        << ReadFile(BuildDir() / "sample" / "RA" / "DORINFO1.DEF");
    for (const auto& [name, bytes] : row.files) dir_.Write(name, bytes);

    int port = 0;
    std::optional<LoopbackListener> listener;
    Descriptor caller;
    Descriptor door_end;
    if (row.caller == Caller::Listener) {
      // The listener has to be open before the arguments are filled in, because its port goes into
      // them.
      listener.emplace();
      ASSERT_TRUE(listener->IsOpen());
      port = listener->Port();
    } else if (row.caller == Caller::Socket) {
      SocketPair pair = testing_support::LocalPair();
      ASSERT_TRUE(pair.door.IsOpen());
      caller = std::move(pair.peer);
      door_end = std::move(pair.door);
    } else {
      int master = -1;
      int slave = -1;
      ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      caller = Descriptor(master);
      door_end = Descriptor(slave);
    }
    std::vector<std::string> arguments = {(BuildDir() / "quorva").string()};
    for (const std::string& argument : row.arguments) arguments.push_back(Fill(argument, dir_.Path(), port));
    const fs::path errors = dir_.Path() / "stderr.txt";

    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      CleanEnvironment();
      ::unsetenv("DOOR_SCREEN_DUMP");
      // Opened for reading and writing because it serves as both standard input and output in the
      // rows without a pty.
      const int null = ::open("/dev/null", O_RDWR);
      if (row.caller == Caller::Pty) {
        caller.Close();  // the pty's master is the caller's alone, or closing it would hang nothing up
        ::setsid();
        ::dup2(door_end.Fd(), STDIN_FILENO);
        ::dup2(door_end.Fd(), STDOUT_FILENO);
      } else {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        // dup2 clears close-on-exec, but does nothing when the socket already has that number.
        if (door_end.Fd() == kInheritedFd) {
          ::fcntl(door_end.Fd(), F_SETFD, 0);
        } else if (door_end.IsOpen()) {
          ::dup2(door_end.Fd(), kInheritedFd);
        }
      }
      // Opened only after the socket has its number: opened earlier, this file could itself land
      // on descriptor 5 and be replaced by the dup2 above.
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      if (::chdir(dir_.Path().c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      // execv takes writable pointers, and these point into the child's own copy of arguments.
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // With this copy closed, only the door holds its end, so a door that exits early ends the line
    // and ReadUntil returns instead of waiting out its time.
    door_end.Close();
    if (listener) {
      // One connection is all a row needs. If none comes, the ASSERT leaves the test and the
      // destructor ends the door.
      caller = listener->Accept(20s);
      listener->Close();
      ASSERT_TRUE(caller.IsOpen()) << "the door did not connect";
    }

    std::string received;
    ASSERT_TRUE(ReadUntil(caller.Fd(), kCursorRequest, received)) << received << ReadFile(errors);
    // rfind with position 0 can match only at the very start, so this asks whether received begins
    // with the request.
    EXPECT_EQ(received.rfind(kCursorRequest, 0), 0u) << "no telnet offers, nothing before the request";
    ASSERT_EQ(::write(caller.Fd(), row.answer.data(), row.answer.size()), static_cast<ssize_t>(row.answer.size()));
    // Reading on to this text brings in the first page, which the checks for shown and not_shown
    // then search.
    ASSERT_TRUE(ReadUntil(caller.Fd(), "Callers So Far!", received)) << ReadFile(errors);
    EXPECT_NE(received.find(row.shown), std::string::npos);
    if (!row.not_shown.empty()) {
      EXPECT_EQ(received.find(row.not_shown), std::string::npos);
    }
    caller.Close();  // the caller hangs up
    // Losing the caller is a normal end for the door, so the exit code has to be 0. The log and
    // stderr are read after this, when the door has finished writing.
    EXPECT_EQ(WaitForExit(), 0) << ReadFile(errors);
    const std::string log = ReadFile(dir_.Path() / "RA" / "RA.LOG");
    EXPECT_NE(log.find("> Quorvane Door Excuted by " + row.logged_name + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(errors), "") << "nothing to tell the sysop";
  }
}

struct ProcessOutput {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the door to its end without a caller or a keyboard. DOOR_SCREEN_DUMP is set so that a door
// that did start its screen would leave a file behind as evidence.
ProcessOutput RunAndCollect(const fs::path& dir, const std::vector<std::string>& given) {
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  std::vector<std::string> arguments = {(BuildDir() / "quorva").string()};
  arguments.insert(arguments.end(), given.begin(), given.end());
  const pid_t child = ::fork();
  if (child == 0) {
    CleanEnvironment();
    ::setenv("DOOR_SCREEN_DUMP", (dir / "screen.dump").c_str(), 1);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProcessOutput result;
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  // The door is polled for up to kPatience and then killed, so a door that waits for input it
  // cannot get fails the test without hanging it.
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() >= give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end";
      break;
    }
    ::usleep(10'000);
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

TEST_F(BbsStartTest, HelpVersionAndBadValuesEndBeforeAnythingIsDrawn) {
  // Two node files in one directory make --dropfile=two ambiguous, which is the row that must ask
  // for --node=N. Their content is no valid drop file and need not be.
  dir_.Write("two/DORINFO2.DEF", "x\r\n");
  dir_.Write("two/DORINFO3.DEF", "x\r\n");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exit_code;
    std::string in_stdout;
    std::string in_stderr;
  };
  const Case kCases[] = {
      {"--help", {"RA", "--help"}, 0, "connect:HOST:PORT", ""},
      {"--version", {"--version"}, 0, "quorva ", ""},
      {"unknown option", {"RA", "--lines=stdio"}, 64, "", "unknown option --lines"},
      {"bad node", {"--node=x", "RA"}, 64, "", "--node=x"},
      {"bad line", {"RA", "--line=tcp:1"}, 64, "", "--line=tcp:1"},
      {"several node files, no node", {"RA", "--dropfile=two"}, 64, "", "--node=N"},
      {"an option without its value", {"RA", "--line"}, 64, "", "--line needs a value"},
      {"an empty drop file name", {"RA", "--dropfile="}, 64, "", "--dropfile needs"},
      {"node 0", {"RA", "--node=0"}, 64, "", "--node=0"},
      {"a value for a switch", {"--help=x"}, 64, "", "--help takes no value"},
      {"a port out of range", {"RA", "--line=listen:127.0.0.1:99999"}, 64, "", "\"99999\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Removed before each run, so that the check at the end of the loop speaks of this case alone.
    fs::remove(dir_.Path() / "screen.dump");
    const ProcessOutput result = RunAndCollect(dir_.Path(), c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    // A case fills in just one of the two texts, and that picks the rule: help and version go to
    // stdout with stderr empty, errors go to stderr as one line with stdout empty.
    if (!c.in_stdout.empty()) {
      EXPECT_NE(result.out.find(c.in_stdout), std::string::npos) << result.out;
      // A door screen would bring ANSI sequences, which begin with the escape character, so plain
      // text must have none.
      EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no door screen";
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "") << "nothing drawn";
      EXPECT_NE(result.err.find(c.in_stderr), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_FALSE(fs::exists(dir_.Path() / "screen.dump")) << "the door's screen never started";
  }
}

}  // namespace
