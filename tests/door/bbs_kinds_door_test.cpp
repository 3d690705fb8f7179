// The real door binary on the sample roots of each kind, and --bbs and --log as a sysop gives them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;

// What one run of the door left behind. exit_code is -1 when a signal ended the door, and a run
// that draws nothing is expected to leave dump empty.
struct Ran {
  int exit_code = -1;
  std::string out;
  std::string errors;
  std::string dump;
  std::string RowText(int row) const {
    // A full screen is 25 rows of 80 cells at two bytes each, 4000 in all; with any other size the
    // row reads as empty text, so a comparison fails instead of indexing past the end. Row 4, for
    // example, starts at byte (3 * 80) * 2 = 480, and every second byte, the attribute, is
    // skipped.
    if (dump.size() != 4000) return {};
    std::string text;
    for (int column = 1; column <= 80; ++column) text += dump[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
    return text;
  }
};

// The door in `directory` with `arguments`, a space on its keyboard every 300 ms.
Ran RunDoor(const fs::path& directory, const std::vector<std::string>& arguments) {
  const fs::path binary = BuildDir() / "quorva";
  int keys[2];
  EXPECT_EQ(::pipe(keys), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(keys[1]);
    ::dup2(keys[0], STDIN_FILENO);
    // Output goes to files rather than pipes, so the door cannot block on a full pipe while the
    // parent only polls for its end. O_TRUNC keeps an earlier run's text out of this one.
    const int out = ::open((directory / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    const int err = ::open((directory / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::unsetenv("DOOR_COM1");
    ::setenv("DOOR_SCREEN_DUMP", (directory / "screen.dump").c_str(), 1);
    // _exit leaves at once, without running the exit handlers or flushing the buffers that the
    // child inherited from the test program. 126 marks a failed chdir and 127 a failed execv.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // The pointers borrow from binary and arguments, which both live until execv; the list has to
    // end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(keys[0]);
  ::signal(SIGPIPE, SIG_IGN);
  const auto start = std::chrono::steady_clock::now();
  auto last_key = start;
  int status = 0;
  // WNOHANG keeps the wait from blocking, so the same loop can press keys and watch the time
  // limit, about every 20 ms.
  while (::waitpid(child, &status, WNOHANG) != child) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(60)) {  // never hang the test run
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end";
      break;
    }
    // Keys go by the clock and not by what is on the screen, so a prompt is answered whenever it
    // comes up and the test needs no knowledge of how many there are.
    if (now - last_key > std::chrono::milliseconds(300)) {
      EXPECT_TRUE(testing_support::PressKey(keys[1])) << std::strerror(errno);
      last_key = now;
    }
    ::poll(nullptr, 0, 20);
  }
  ::close(keys[1]);
  Ran ran;
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = ReadFile(directory / "stdout.txt");
  ran.errors = ReadFile(directory / "stderr.txt");
  ran.dump = ReadFile(directory / "screen.dump");
  return ran;
}

// The source tree, as the build's cache names it.
fs::path SourceDir() {
  // CMake stores the project's source directory in its cache. A line
  // "quorva_SOURCE_DIR:STATIC=/src/q" gives "/src/q": the text after the key up to the line's end.
  // Without the key the path is empty, and the constructor below would then name the sample
  // relative to the current directory.
  const std::string cache = ReadFile(BuildDir() / "CMakeCache.txt");
  const std::string key = "quorva_SOURCE_DIR:STATIC=";
  const std::size_t at = cache.find(key);
  if (at == std::string::npos) return {};
  return cache.substr(at + key.size(), cache.find('\n', at) - at - key.size());
}

// A sample made afresh, so that its calls are today's whenever the test runs.
class BbsKindsDoorTest : public ::testing::Test {
 protected:
  BbsKindsDoorTest() {
    // The command goes through the shell, so the sample's text and the target directory are quoted
    // to survive spaces.
    const std::string command = (BuildDir() / "make_sample_bbs").string() + " '" +
                                (SourceDir() / "sample/sample_bbs.txt").string() + "' '" + dir_.Path().string() +
                                "'";
    // A constructor cannot use ASSERT_EQ, which returns from the function, so a failure here is
    // recorded and the test body still runs.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  testing_support::TempDir dir_;
};

TEST_F(BbsKindsDoorTest, EachSampleRootRunsToItsClosingScreen) {
  struct Case {
    std::vector<std::string> arguments;
    bool log_lines;
    std::string sysop = "Sam Sysop";
    std::string board = "Quorva Sample BBS";
  };
  // The log starts out empty, which matches log_size's initial 0. All rows share this one file.
  std::ofstream(dir_.Path() / "door.log", std::ios::binary);
  const Case kCases[] = {
      {{"synchronet"}, false},
      {{"enigma", "-ALIAS"}, false},
      {{"--bbs=synchronet", "synchronet", "--log=door.log"}, true},
      {{"--log", "door.log", "enigma"}, true},
      {{"talisman"}, false, "Halvard Berg", "Talisman Sample BBS"},
      {{"mystic", "-ALIAS"}, false, "Halvard Berg", "Mystic Sample BBS"},
      {{"--bbs=wwiv", "wwiv"}, false, "Halvard Berg", "WWIV Sample BBS"},
      {{"magicka", "--log=door.log"}, true, "Halvard Berg", "Magicka Sample BBS"},
  };
  // The log's size after the previous row. The runs append to the file, so growth against this
  // value shows whether the current row wrote to it.
  std::size_t log_size = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    const Ran ran = RunDoor(dir_.Path(), c.arguments);
    EXPECT_EQ(ran.exit_code, 0) << ran.errors;
    EXPECT_EQ(ran.errors, "");
    const std::string closing = "Registered To: " + c.sysop + " of " + c.board + "...";
    EXPECT_EQ(ran.RowText(4).substr(0, closing.size()), closing);
    const std::size_t now_size = ReadFile(dir_.Path() / "door.log").size();
    // Five lines a run with --log, none without: the door does not know these BBSes' own logs.
    EXPECT_EQ(now_size > log_size, c.log_lines);
    log_size = now_size;
  }
  const std::string log = ReadFile(dir_.Path() / "door.log");
  // Three rows have log_lines set, and at five lines a run that makes 3 * 5 = 15.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 15) << log;
}

TEST_F(BbsKindsDoorTest, AKindThatDoesNotFitIsOneLineAndExit64) {
  struct Case {
    std::vector<std::string> arguments;
    std::string in_message;
  };
  const Case kCases[] = {
      {{"--bbs=enigma", "synchronet"}, "synchronet holds no ENiGMA"},
      {{"--bbs=synchronet", "RA"}, "RA holds no Synchronet"},
      {{"--bbs=ra", "enigma"}, "enigma holds no RemoteAccess"},
      {{"--bbs=wildcat", "RA"}, "--bbs=wildcat: the kinds are "},
      {{"--bbs", "RA"}, "the kinds are"},
      {{"--log=", "RA"}, "--log needs"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    const Ran ran = RunDoor(dir_.Path(), c.arguments);
    EXPECT_EQ(ran.exit_code, 64);
    // One newline in stderr means one line, so a usage text or a second message would fail here.
    EXPECT_EQ(std::count(ran.errors.begin(), ran.errors.end(), '\n'), 1) << ran.errors;
    EXPECT_NE(ran.errors.find(c.in_message), std::string::npos) << ran.errors;
    // RunDoor does not remove an earlier dump. The check holds because every test gets a directory
    // of its own and no row here draws a screen.
    EXPECT_TRUE(ran.dump.empty()) << "nothing drawn";
  }
}

TEST_F(BbsKindsDoorTest, ABadListChoiceIsOneLineAndExit64) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // The common end of the --max messages, which give the rejected value first.
  const std::string max_rule = ": the most rows to list is a number from 1 to 65535\n";
  // The third row passes --max and 0 as two arguments, yet the message has to name them joined, as
  // --max=0.
  const Case kCases[] = {
      {{"--max=0", "RA"}, "quorva: --max=0" + max_rule},
      {{"RA", "--max=x"}, "quorva: --max=x" + max_rule},
      {{"--hide-sysop", "--max", "0", "synchronet"}, "quorva: --max=0" + max_rule},
      {{"--hide=", "RA"},
       "quorva: --hide=: --hide=NAME[,NAME...] takes callers' names separated by commas, none of them empty, "
       "e.g. --hide=\"Test User,Co Sysop\"\n"},
      {{"--collapse=yes", "RA"}, "quorva: --collapse takes no value\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    const Ran ran = RunDoor(dir_.Path(), c.arguments);
    EXPECT_EQ(ran.exit_code, 64);
    // The whole of stderr is compared, so the wording and the single line end are both fixed.
    EXPECT_EQ(ran.errors, c.error);
    EXPECT_TRUE(ran.dump.empty()) << "nothing drawn";
  }
}

TEST_F(BbsKindsDoorTest, HelpListsTheKindsAndTheLogRule) {
  const Ran ran = RunDoor(dir_.Path(), {"--help"});
  EXPECT_EQ(ran.exit_code, 0);
  // The space or newline that ends some of these parts pins where the option's own text stops:
  // "--collapse " would not match a help text that offered --collapse=VALUE.
  for (const char* part : {"--bbs=KIND", "synchronet", "enigma", "ra ", "RemoteAccess 2.xx and EleBBS",
                           "--log=PATH", "write no log lines without --log", "--hide-sysop ",
                           "--hide=NAME[,NAME...]\n", "--collapse ", "--max=N "}) {
    EXPECT_NE(ran.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
