// The real door under strace: each drop file is opened once a run, by start-up,
// and what the host, the kit and the BBS store need of it comes from that reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The DOOR32.SYS of the inherited-socket row must carry this same number as its handle, or the
// door would look for its caller elsewhere.
constexpr int kInheritedFd = 5;
constexpr auto kPatience = 60s;

const char kDorinfo[] =
    "Quorva Sample BBS\r\nSam\r\nSysop\r\nCOM1\r\n0\r\n\r\nSAM\r\nSYSOP\r\nLocal Console\r\n1\r\n255\r\n2\r\n";

// Comm type `comm`, handle `handle`, node `node`.
std::string Door32(int comm, int handle, int node) {
  return std::to_string(comm) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS 1.0\r\n7\r\nDora Door\r\nDD\r\n20\r\n2\r\n1\r\n" + std::to_string(node) + "\r\n";
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Expects a name already in upper case. Any DORINFO*.DEF counts, so opening the wrong node's file
// shows up in the result as well.
bool IsDropFileName(const std::string& upper) {
  return upper == "DOOR32.SYS" || (upper.starts_with("DORINFO") && upper.ends_with(".DEF"));
}

// Drop file name (upper case) -> how many open calls named it, tried or done.
std::map<std::string, int> DropFileOpens(const std::string& trace) {
  std::map<std::string, int> opens;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // With -f, strace may split a call into an unfinished and a resumed line. The resumed one
    // reads "openat resumed", without the bracket, so such a call is counted once.
    if (line.find("open(\"") == std::string::npos && line.find("openat(") == std::string::npos) continue;
    const std::size_t first = line.find('"');
    const std::size_t last = first == std::string::npos ? first : line.find('"', first + 1);
    if (last == std::string::npos) continue;
    // Only the first quoted text matters, and only its last part: openat(AT_FDCWD,
    // "node/door32.sys", O_RDONLY) counts as DOOR32.SYS. Folding the case lets the rows expect one
    // spelling whatever the name on disk.
    const std::string name = Upper(fs::path(line.substr(first + 1, last - first - 1)).filename().string());
    if (IsDropFileName(name)) ++opens[name];
  }
  return opens;
}

// The shell returns a non-zero status when it cannot find strace, so a missing tool reads as
// false.
bool HaveStrace() { return std::system("strace -V > /dev/null 2>&1") == 0; }

// One run of the door: the files to lay out, the arguments after the program's name, and the exact
// open counts expected. A drop file missing from `opens` must not be opened at all.
struct Row {
  const char* what;
  std::map<std::string, std::string> files;  // below the run's directory
  std::vector<std::string> arguments;
  bool inherited_socket;  // a connected socket on kInheritedFd, its peer gone at once
  std::map<std::string, int> opens;
};

class DropFileOpensTest : public ::testing::Test {
 protected:
  DropFileOpensTest() { testing_support::CopySample(dir_.Path()); }

  // The run's exit code (-1: it did not end in time) and its open calls in `trace`.
  int RunTraced(const Row& row, std::string& trace) {
    const fs::path binary = testing_support::BuildDir() / "quorva";
    const fs::path trace_file = dir_.Path() / "trace.txt";
    // line[0] is the caller's end and line[1] the door's. Both stay -1 in rows without a socket
    // and are then not touched.
    int line[2] = {-1, -1};
    if (row.inherited_socket) {
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open("/dev/null", O_WRONLY);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      // The child has to close its own copy of the caller's end. If the door inherited it, the
      // parent's close would not be the last one and the door would see no hang-up.
      if (row.inherited_socket) {
        ::close(line[0]);
        ::dup2(line[1], kInheritedFd);
      }
      for (int n = 1; n <= 8; ++n) ::unsetenv(("DOOR_COM" + std::to_string(n)).c_str());
      ::unsetenv("DOOR_SCREEN_DUMP");
      // A sanitizer build's leak check cannot run under ptrace and fails the run.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
      if (::chdir(dir_.Path().c_str()) != 0) ::_exit(126);
      // The -o option keeps the trace apart from the door's own output, and strace starts that
      // file afresh each time, so a row counts only its own run. The -f option follows child
      // processes and threads too.
      std::vector<std::string> words = {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace_file.string(),
                                        binary.string()};
      words.insert(words.end(), row.arguments.begin(), row.arguments.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execvp("strace", argv.data());
      ::_exit(127);
    }
    if (row.inherited_socket) {
      ::close(line[1]);
      ::close(line[0]);  // the caller hangs up: the session ends as soon as it opens
    }
    int code = -1;
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        // A death by signal becomes 128 plus its number, SIGSEGV (11) giving 139, so -1 is left to
        // mean only that the time ran out.
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      ::usleep(20'000);
    }
    if (code == -1) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    // Read only after strace has been waited for, when it has finished writing the file.
    trace = testing_support::ReadFile(trace_file);
    return code;
  }

  testing_support::TempDir dir_;
};

TEST_F(DropFileOpensTest, EachDropFileIsOpenedOnceARun) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  // In the --node=2 row DORINFO1.DEF exists too but is not in the expected counts, so even trying
  // to open it fails the row. The last row lays out no files and relies on the drop file in the
  // copied sample.
  const Row kRows[] = {
      {"DOOR32.SYS alone, the caller on standard I/O",
       {{"node/DOOR32.SYS", Door32(2, 0, 1)}},
       {"--dropfile=node", "--line=stdio", "RA"},
       false,
       {{"DOOR32.SYS", 1}}},
      {"DOOR32.SYS alone, given as a file, the caller on an inherited socket",
       {{"node/door32.sys", Door32(2, kInheritedFd, 1)}},
       {"--dropfile=node/door32.sys", "RA"},
       true,
       {{"DOOR32.SYS", 1}}},
      {"DORINFO1.DEF with a DOOR32.SYS beside it",
       {{"node/DORINFO1.DEF", kDorinfo}, {"node/DOOR32.SYS", Door32(0, 0, 1)}},
       {"--dropfile=node", "RA"},
       false,
       {{"DORINFO1.DEF", 1}, {"DOOR32.SYS", 1}}},
      {"DORINFO1.DEF for a BBS whose store takes its names from it",
       {{"node/DORINFO1.DEF", kDorinfo}},
       {"--dropfile=node", "synchronet"},
       false,
       {{"DORINFO1.DEF", 1}}},
      {"a node's file chosen by --node, DOOR32.SYS beside it",
       {{"node/DORINFO1.DEF", kDorinfo}, {"node/DORINFO2.DEF", kDorinfo}, {"node/DOOR32.SYS", Door32(0, 0, 2)}},
       {"--dropfile=node", "--node=2", "RA"},
       false,
       {{"DORINFO2.DEF", 1}, {"DOOR32.SYS", 1}}},
      {"DORINFO1.DEF in the BBS directory, no options",
       {},
       {"RA"},
       false,
       {{"DORINFO1.DEF", 1}}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // Drop files left by the row before would be found by this one and change its counts.
    fs::remove_all(dir_.Path() / "node");
    for (const auto& [name, bytes] : row.files) dir_.Write(name, bytes);
    std::string trace;
    EXPECT_EQ(RunTraced(row, trace), 0);
    // Without this check, a trace that recorded nothing would look like a door that opened no drop
    // file.
    ASSERT_NE(trace.find("open"), std::string::npos) << "strace recorded no open call";
    // The maps are compared whole, so a second opening, a missing one and an unexpected drop file
    // all fail.
    EXPECT_EQ(DropFileOpens(trace), row.opens) << trace;
  }
}

}  // namespace
