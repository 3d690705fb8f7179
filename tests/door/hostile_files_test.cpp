// The real door on a full disk and on a CONFIG.RA whose texts hold terminal codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/door_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;

// The -1 also stands for a door ended by a signal, including the SIGKILL after 30 seconds.
struct Ended {
  int exit_code = -1;
  std::string errors;
};

// Runs `quorva RA` in `directory` with no keys, under a file-size limit when
// `file_size_limit` is not 0.
Ended RunDoor(const fs::path& directory, rlim_t file_size_limit = 0) {
  const fs::path binary = BuildDir() / "quorva";
  const fs::path errors = directory / "stderr.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    // Opened before the limit is set, yet bound by it: RLIMIT_FSIZE holds for each regular file
    // the door writes, this one included.
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::unsetenv("DOOR_COM1");
    ::unsetenv("DOOR_SCREEN_DUMP");
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (file_size_limit != 0) {
      // Soft and hard limit are the same, so an ordinary process cannot raise it again. A failure
      // here exits with 125, which no test expects.
      const rlimit limit{file_size_limit, file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    ::execl(binary.c_str(), binary.c_str(), "RA", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Ended ended;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end";
      break;
    }
    ::poll(nullptr, 0, 20);
  }
  ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.errors = ReadFile(errors);
  return ended;
}

class HostileFilesTest : public ::testing::Test {
 protected:
  HostileFilesTest() {
    testing_support::CopySample(dir_.Path());
  }
  testing_support::TempDir dir_;
};

TEST_F(HostileFilesTest, AFullDiskLeavesNoTornLogLine) {
  // Room for the opening rule and a part of the start line.
  const std::string rule = std::string(79, '\xC4') + "\r\n";
  // The rule is 79 + 2 = 81 bytes, so the limit is 101 and the next line runs out of room after 20
  // bytes. The log must still equal the rule alone, so those bytes may not stay behind. The
  // expected exit code 101 is the runtime error's number, not this limit.
  const Ended ended = RunDoor(dir_.Path(), rule.size() + 20);
  EXPECT_EQ(ended.exit_code, 101) << ended.errors;
  EXPECT_NE(ended.errors.find("Runtime error 101 at WriteLn("), std::string::npos) << ended.errors;
  EXPECT_EQ(ReadFile(dir_.Path() / "RA" / "RA.LOG"), rule);
}

TEST_F(HostileFilesTest, TerminalCodesInTheLogPathAreShownNotObeyed) {
  // SystemLogPath at offset 1410: a length byte, then the characters.
  const fs::path config = dir_.Path() / "RA" / "CONFIG.RA";
  std::string bytes = ReadFile(config);
  // The edit below reaches up to offset 1430, so a shorter file must stop the test here.
  ASSERT_GT(bytes.size(), 1500u);
  const std::string path = "\x1b[2J\x1b]2;owned\x07NO.LOG";
  // The path is 4 + 9 + 1 + 6 = 20 characters, so 1410 gets 20 and the text fills 1411 to 1430.
  // Replacing the same number of bytes keeps every later field at its offset.
  bytes[1410] = static_cast<char>(path.size());
  bytes.replace(1411, path.size(), path);
  std::ofstream(config, std::ios::binary | std::ios::trunc) << bytes;

  const Ended ended = RunDoor(dir_.Path());
  EXPECT_EQ(ended.exit_code, 2) << ended.errors;
  // Each control byte appears as a caret and the character 64 places higher: 0x1B becomes ^[ and
  // 0x07 becomes ^G.
  EXPECT_NE(ended.errors.find("Runtime error 2 at Append(^[[2J^[]2;owned^GNO.LOG)."), std::string::npos)
      << ended.errors;
  // The raw bytes must be absent from the whole error output, not just from the message matched
  // above.
  EXPECT_EQ(ended.errors.find('\x1b'), std::string::npos);
  EXPECT_EQ(ended.errors.find('\x07'), std::string::npos);
}

}  // namespace
