// Many copies of the real door at once on one BBS directory and one system log,
// as the nodes of a busy BBS run it: every door ends with exit code 0 and every
// line of the shared log is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;

constexpr int kMostDoors = 64;
// A small machine runs fewer doors (eight per processor) so that the test stays
// a test of sharing the log, not of an overloaded machine's timing.
constexpr int kDoorsPerProcessor = 8;

int DoorCount() {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return std::min<int>(kMostDoors, kDoorsPerProcessor * static_cast<int>(processors));
}

struct Door {
  pid_t pid = -1;
  int keys = -1;  // the door's standard input
  int exit_code = -1;
  fs::path errors;
};

// A local session of the door in `directory` with the BBS in RA/; keys come on a pipe.
Door StartDoor(const fs::path& directory, int number) {
  const fs::path binary = BuildDir() / "quorva";
  Door door;
  door.errors = directory / ("stderr-" + std::to_string(number) + ".txt");
  int keys[2];
  if (::pipe(keys) != 0) return door;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(keys[1]);
    ::dup2(keys[0], STDIN_FILENO);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(out, STDOUT_FILENO);
    const int err = ::open(door.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::unsetenv("DOOR_COM1");
    ::unsetenv("DOOR_SCREEN_DUMP");
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("RA"), nullptr};
    ::execv(binary.c_str(), argv);
    ::_exit(127);
  }
  ::close(keys[0]);
  door.pid = child;
  door.keys = keys[1];
  return door;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // a line without its end
  return lines;
}

TEST(ManyDoorsTest, DoorsSharingOneBbsAndOneLogEachWriteTheirFiveWholeLines) {
  if (!fs::exists(BuildDir() / "quorva") || !fs::exists(BuildDir() / "sample" / "RA")) {
    GTEST_SKIP() << "the door binary and the sample BBS are not built in " << BuildDir();
  }
  const int count = DoorCount();
  if (count < kMostDoors) {
    std::printf("Running %d doors at once instead of %d: this machine has %u processors.\n", count,
                kMostDoors, std::thread::hardware_concurrency());
  }
  testing_support::TempDir dir;
  testing_support::CopySample(dir.Path());

  ::signal(SIGPIPE, SIG_IGN);
  std::vector<Door> doors;
  for (int i = 0; i < count; ++i) {
    doors.push_back(StartDoor(dir.Path(), i));
    ASSERT_GT(doors.back().pid, 0) << "door " << i << " did not start";
  }

  // A key every 300 ms for each door turns its pages; all of them run at once.
  const auto start = std::chrono::steady_clock::now();
  int running = count;
  while (running > 0) {
    for (Door& door : doors) {
      if (door.pid < 0) continue;
      int status = 0;
      if (::waitpid(door.pid, &status, WNOHANG) == door.pid) {
        door.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        door.pid = -1;
        ::close(door.keys);
        --running;
        continue;
      }
      EXPECT_TRUE(testing_support::PressKey(door.keys)) << std::strerror(errno);
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
      for (Door& door : doors) {
        if (door.pid < 0) continue;
        ::kill(door.pid, SIGKILL);
        ::waitpid(door.pid, nullptr, 0);
        ::close(door.keys);
        door.pid = -1;
      }
      FAIL() << running << " doors did not end within two minutes";
    }
    ::poll(nullptr, 0, 300);
  }

  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(doors[i].exit_code, 0) << "door " << i << ": " << ReadFile(doors[i].errors);
  }

  const std::string log = ReadFile(dir.Path() / "RA" / "RA.LOG");
  EXPECT_TRUE(log.ends_with("\r\n")) << "the log ends inside a line";
  const std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 5u * count);
  const std::string rule(79, '\xC4');
  const std::string kMessages[] = {"> Quorvane Door Excuted by Sam Sysop", "> Quorvane Door Finished!",
                                   "> Thanks for Using QUORVA.EXE by ME (Halvering) :)"};
  int rules = 0;
  int messages[3] = {0, 0, 0};
  for (const std::string& line : lines) {
    if (line == rule) {
      ++rules;
      continue;
    }
    const auto found = std::find(std::begin(kMessages), std::end(kMessages), line.size() > 6 ? line.substr(6) : "");
    const bool clock = line.size() > 6 && line[2] == ':' && (line[5] == 'a' || line[5] == 'p');
    if (found == std::end(kMessages) || !clock) {
      ADD_FAILURE() << "not a whole line of the door: " << line;
      continue;
    }
    ++messages[found - std::begin(kMessages)];
  }
  EXPECT_EQ(rules, 2 * count);
  for (int& seen : messages) EXPECT_EQ(seen, count);
}

}  // namespace
