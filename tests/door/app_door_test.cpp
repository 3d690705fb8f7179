// Runs the real door binary: keys through a pipe on standard input, the final
// screen through DOOR_SCREEN_DUMP.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_binary.h"
#include "tests/support/loopback.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;

struct DoorResult {
  int exit_code = -1;
  std::string dump;    // 4000 bytes: character, attribute, row by row
  std::string errors;  // stderr
  std::string remote;  // what the door sent on the caller's line, when it had one

  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += dump.at(Index(column, row));
    return text;
  }
  std::uint8_t AttributeAt(int column, int row) const {
    return static_cast<std::uint8_t>(dump.at(Index(column, row) + 1));
  }
  static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
  }
};

struct DoorRun {
  std::vector<std::string> arguments;
  fs::path directory;
  std::string first_keys;           // written to stdin at once
  int key_every_ms = 0;             // then a space this often (0: none)
  bool keys_end = false;            // standard input ends after first_keys
  bool remote_line = false;         // DOOR_COM1=raw:3 on a socket pair
  std::string remote_answer;        // written to the caller's side at once
  // Looks at what the caller's side has received; true hangs the line up.
  std::function<bool(const std::string&)> hang_up_when;
};

DoorResult RunDoorBinary(const DoorRun& run) {
  const fs::path binary = BuildDir() / "quorva";
  const fs::path dump = run.directory / "screen.dump";
  const fs::path errors = run.directory / "stderr.txt";
  int keys[2];
  EXPECT_EQ(::pipe(keys), 0);
  // The peer end is the caller's, the door end goes to the door as descriptor 3.
  testing_support::SocketPair line;
  if (run.remote_line) {
    line = testing_support::LocalPair(SOCK_STREAM);
    EXPECT_TRUE(line.door.IsOpen());
  }

  const pid_t child = ::fork();
  if (child == 0) {
    // The parent's ends stay with the parent only, or the door would never see
    // the line hang up.
    ::close(keys[1]);
    if (run.remote_line) line.peer.Close();
    ::dup2(keys[0], STDIN_FILENO);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(out, STDOUT_FILENO);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    if (run.remote_line) {
      ::dup2(line.door.Fd(), 3);
      ::setenv("DOOR_COM1", "raw:3", 1);
    } else {
      ::unsetenv("DOOR_COM1");
    }
    ::setenv("DOOR_SCREEN_DUMP", dump.c_str(), 1);
    if (::chdir(run.directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(keys[0]);
  if (run.remote_line) {
    line.door.Close();
    ::fcntl(line.peer.Fd(), F_SETFL, O_NONBLOCK);
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (!run.first_keys.empty()) {
    EXPECT_EQ(::write(keys[1], run.first_keys.data(), run.first_keys.size()),
              static_cast<ssize_t>(run.first_keys.size()));
  }
  if (run.keys_end) {
    ::close(keys[1]);
    keys[1] = -1;
  }
  if (!run.remote_answer.empty()) {
    EXPECT_GT(::write(line.peer.Fd(), run.remote_answer.data(), run.remote_answer.size()), 0);
  }

  DoorResult result;
  const auto start = std::chrono::steady_clock::now();
  auto last_key = start;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(60)) {  // never hang the test run
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end";
      break;
    }
    if (keys[1] >= 0 && run.key_every_ms > 0 && now - last_key > std::chrono::milliseconds(run.key_every_ms)) {
      EXPECT_TRUE(testing_support::PressKey(keys[1])) << std::strerror(errno);
      last_key = now;
    }
    if (line.peer.IsOpen()) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = ::read(line.peer.Fd(), buffer, sizeof buffer)) > 0) {
        result.remote.append(buffer, static_cast<std::size_t>(got));
      }
      if (run.hang_up_when && run.hang_up_when(result.remote)) line.peer.Close();
    }
    ::poll(nullptr, 0, 20);
  }
  if (keys[1] >= 0) ::close(keys[1]);
  line.peer.Close();
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.dump = ReadFile(dump);
  result.errors = ReadFile(errors);
  EXPECT_EQ(result.dump.size(), 4000u) << result.errors;
  if (result.dump.size() != 4000u) result.dump.resize(4000, '\0');
  return result;
}

// The sample's system log, line by line.
std::vector<std::string> LogLines(const fs::path& bbs) {
  const std::string log = ReadFile(bbs / "RA" / "RA.LOG");
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  return lines;
}

// A copy of the sample BBS that the build made, as the start directory.
class DoorBinaryTest : public ::testing::Test {
 protected:
  DoorBinaryTest() {
    testing_support::CopySample(dir_.Path());
  }
  testing_support::TempDir dir_;
};

TEST_F(DoorBinaryTest, HelpScreenCellForCellAndAtOnce) {
  DoorRun run;
  run.arguments = {"-?"};
  run.directory = dir_.Path();
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const std::string rule(80, '\xC4');
  const std::string title = "Quorvane Door by Halvering @ 2:250/713";
  std::string bar = std::string((80 - title.size()) / 2, ' ') + title;
  bar.resize(80, ' ');
  struct Row {
    int row;
    std::string text;
    std::uint8_t attribute;
  };
  const std::vector<Row> rows = {
      {1, rule, 0x01},
      {2, bar, 0x1F},
      {3, rule, 0x01},
      {4, "", 7},
      {5, "Syntax:", 7},
      {6, "       The Following Command Line Switches Are Available..", 15},
      {7, rule, 8},
      {8, "       QUORVA.EXE -ALIAS", 11},
      {9, "       ( Tells QUORVA.EXE to Use the Users's Alias )", 3},
      {10, "       ( If NO Switch is Used, QUORVA.EXE Will Use REAL NAMES by Default )", 3},
      {11, "", 7},
      {12, "       QUORVA.EXE -? /? or ?", 11},
      {13, "       ( This HELP Screen )", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("row " + std::to_string(row.row));
    std::string text = row.text;
    text.resize(80, ' ');
    EXPECT_EQ(result.RowText(row.row), text);
    for (int column = 1; column <= static_cast<int>(row.text.size()); ++column) {
      EXPECT_EQ(result.AttributeAt(column, row.row), row.attribute) << "column " << column;
    }
  }
  for (int row = 14; row <= 25; ++row) EXPECT_EQ(result.RowText(row), std::string(80, ' ')) << row;
}

TEST_F(DoorBinaryTest, NoArgumentsShowsTheSyntaxScreenUntilAKey) {
  DoorRun run;
  run.directory = dir_.Path();
  run.first_keys = "x";
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.RowText(1).substr(0, 35), "Quorvane Door for RemoteAccess 2.xx");
  EXPECT_EQ(result.RowText(14).substr(0, 48), std::string(31, ' ') + "\x9D Press Any Key \x9D");
  EXPECT_EQ(result.AttributeAt(32, 14), 15);
}

TEST_F(DoorBinaryTest, SampleBbsRunsToTheEndWithFiveLogLines) {
  DoorRun run;
  run.arguments = {"RA"};
  run.directory = dir_.Path();
  run.key_every_ms = 300;
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.RowText(1).substr(0, 35), "Quorvane Door for RemoteAccess 2.xx");
  EXPECT_EQ(result.RowText(4).substr(0, 52), "Registered To: Sam Sysop of Quorva Sample BBS...    ");
  const std::vector<std::string> lines = LogLines(dir_.Path());
  ASSERT_EQ(lines.size(), 5u) << ReadFile(dir_.Path() / "RA" / "RA.LOG");
  EXPECT_EQ(lines[0], std::string(79, '\xC4'));
  EXPECT_EQ(lines[1].substr(6), "> Quorvane Door Excuted by Sam Sysop");
  EXPECT_EQ(lines[2].substr(6), "> Quorvane Door Finished!");
  EXPECT_EQ(lines[4], std::string(79, '\xC4'));
}

// Standard input at its end and no caller: nobody could press a key, so the
// door does not wait for one (quorva </dev/null from a script or a service).
TEST_F(DoorBinaryTest, KeyboardAtItsEndEndsTheSyntaxScreen) {
  DoorRun run;
  run.directory = dir_.Path();
  run.keys_end = true;
  const auto start = std::chrono::steady_clock::now();
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(result.RowText(14).substr(0, 48), std::string(31, ' ') + "\x9D Press Any Key \x9D");
}

TEST_F(DoorBinaryTest, LocalSessionWithTheKeyboardAtItsEndRunsToItsEnd) {
  DoorRun run;
  run.arguments = {"RA"};
  run.directory = dir_.Path();
  run.first_keys = " ";  // the keys typed come first, then the end
  run.keys_end = true;
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.RowText(4).substr(0, 52), "Registered To: Sam Sysop of Quorva Sample BBS...    ");
  const std::vector<std::string> lines = LogLines(dir_.Path());
  ASSERT_EQ(lines.size(), 5u) << ReadFile(dir_.Path() / "RA" / "RA.LOG");
  EXPECT_EQ(lines[2].substr(6), "> Quorvane Door Finished!");
}

// A BBS that starts its doors in a directory of its own (ENiGMA½ without cwd:):
// the sample's relative log name is then looked for there.
TEST_F(DoorBinaryTest, ARuntimeErrorIsFollowedByWhereTheDoorLookedAndWhatToSet) {
  const fs::path elsewhere = dir_.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  DoorRun run;
  run.arguments = {(dir_.Path() / "RA").string()};
  run.directory = elsewhere;
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 3) << result.errors;
  const std::string error_line = "Runtime error 3 at Append(RA\\RA.LOG).";
  const std::string hint = "quorva: RA/RA.LOG (from " + fs::canonical(elsewhere).string() +
                           ", where the door was started): No such file or directory; ";
  EXPECT_EQ(result.errors.substr(0, error_line.size() + 1 + hint.size()), error_line + "\n" + hint)
      << result.errors;
  EXPECT_NE(result.errors.find("(ENiGMA\xC2\xBD: cwd:)"), std::string::npos) << result.errors;
  bool on_screen = false;
  for (int row = 1; row <= 25; ++row) on_screen = on_screen || result.RowText(row).starts_with(error_line + " ");
  EXPECT_TRUE(on_screen) << "the screen shows the door's own line alone";
}

TEST_F(DoorBinaryTest, HeaderFileInTheStartDirectoryReplacesTheBuiltInArt) {
  {
    std::ofstream header(dir_.Path() / "QUORVHDR.ANS", std::ios::binary);
    header << "\x1b[1;33mSAMPLE HEADER FROM A FILE\r\nline two\r\nline three\r\n";
  }
  // A remote caller whose line drops at the first MORE prompt, so that the
  // list's page is the screen left at the end.
  std::string drop = ReadFile(dir_.Path() / "RA" / "DORINFO1.DEF");
  const std::size_t rate = drop.find("COM1\r\n0\r\n");
  ASSERT_NE(rate, std::string::npos);
  drop.replace(rate, 9, "COM1\r\n2400\r\n");
  std::ofstream(dir_.Path() / "RA" / "DORINFO1.DEF", std::ios::binary) << drop;

  DoorRun run;
  run.arguments = {"RA"};
  run.directory = dir_.Path();
  run.remote_line = true;
  run.remote_answer = "\x1b[1;1R";
  run.hang_up_when = [](const std::string& received) {
    return received.find("Callers So Far!") != std::string::npos;
  };
  const DoorResult result = RunDoorBinary(run);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_NE(result.remote.find("SAMPLE HEADER FROM A FILE"), std::string::npos);
  EXPECT_EQ(result.remote.find("Quorvane for RemoteAccess 2.xx"), std::string::npos);
  // The lost-carrier message at the foot of the page scrolls the window by a
  // row or two, so the header's last line is looked for near the top.
  bool header_shown = false;
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(result.RowText(row).find("Quorvane for RemoteAccess 2.xx"), std::string::npos) << row;
    if (row <= 3 && result.RowText(row).substr(0, 10) == "line three") {
      header_shown = true;
      EXPECT_EQ(result.AttributeAt(1, row), 14);
      EXPECT_EQ(result.RowText(row + 1), std::string(80, '\xC4'));
    }
  }
  EXPECT_TRUE(header_shown);
}

}  // namespace
