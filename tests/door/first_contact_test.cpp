// A new sysop's first steps, in either order: the door run by hand in the
// build's own sample BBS, then the tests that copy that sample.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;

// Runs `program` with `arguments` in `directory`, standard input at its end and
// both outputs into `output`; the exit code, or -1 when it had to be killed.
int RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& directory,
        const fs::path& output, const std::vector<std::string>& environment, std::chrono::seconds patience) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    ::unsetenv("DOOR_COM1");
    ::unsetenv("DOOR_SCREEN_DUMP");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() - start > patience) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    ::usleep(20'000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t CountOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// The README's two commands in its own order: scripts/run.sh, then the tests.
// A build tree of its own (the real door, a copy of the sample) stands in for
// build/, so the real one is never written to; there the door runs twice in the
// sample itself, as docs/sample.md shows it by hand, and then the tests that
// copy the sample and count its log's lines run against that tree.
TEST(FirstContactTest, TheTestsPassAfterTheDoorHasRunInTheBuildsOwnSample) {
  const fs::path door = BuildDir() / "quorva";
  if (::access(door.c_str(), X_OK) != 0 || !fs::exists(BuildDir() / "sample" / "RA" / "CONFIG.RA")) {
    GTEST_SKIP() << "the door binary and the sample BBS are not built in " << BuildDir();
  }
  const fs::path tests = fs::read_symlink("/proc/self/exe");
  testing_support::TempDir tree;
  fs::create_symlink(door, tree.Path() / "quorva");
  testing_support::CopySample(tree.Path() / "sample");

  const fs::path door_output = tree.Path() / "door.txt";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("door run " + std::to_string(run));
    // No keys at all: a local session then turns its pages by itself.
    ASSERT_EQ(RunProgram(tree.Path() / "quorva", {"RA"}, tree.Path() / "sample", door_output, {},
                  std::chrono::seconds(60)),
              0)
        << ReadFile(door_output);
  }
  const std::string log = ReadFile(tree.Path() / "sample" / "RA" / "RA.LOG");
  ASSERT_EQ(CountOf(log, "\r\n"), 10u) << "both runs wrote to the sample's own log";

  const fs::path test_output = tree.Path() / "tests.txt";
  const int tests_exit =
      RunProgram(tests, {"--gtest_filter=TelnetClientTest.*:NetDoorTest.AnsiCallerPagesThroughAndHangsUp"},
          tree.Path(), test_output, {"QUORVA_BUILD_DIR=" + tree.Path().string()}, std::chrono::seconds(240));
  const std::string report = ReadFile(test_output);
  EXPECT_EQ(tests_exit, 0) << report;
  EXPECT_NE(report.find("[  PASSED  ]"), std::string::npos) << report;
  EXPECT_EQ(report.find("[  FAILED  ]"), std::string::npos) << report;
  EXPECT_EQ(ReadFile(tree.Path() / "sample" / "RA" / "RA.LOG"), log) << "the tests wrote to copies only";
}

}  // namespace
