// The real door on a loopback telnet listener and the system's own telnet client,
// played inside a detached tmux pane of 80x25 on a tmux server of the test's own: what the caller's screen shows,
// keys typed in the client, and the client hanging up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ra_records.h"
#include "tests/support/door_binary.h"
#include "tests/support/loopback.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;
using namespace std::chrono_literals;

// Every wait on the door or the client is bounded by this.
constexpr auto kPatience = 15s;
constexpr auto kPollStep = 100ms;
constexpr int kCallerCount = 14;  // a full page of 12 and a second page of 2
constexpr const char* kLocation = "Loopback Address 127";

std::optional<fs::path> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The environment of this process without the names given, plus `extra`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& dropped,
                                         const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool drop = false;
    for (const std::string& prefix : dropped) drop = drop || name.rfind(prefix, 0) == 0;
    if (!drop) result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for a child up to `patience`; its exit code, or nullopt when it is still running.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

// Runs a short-lived tool and returns its standard output; the tool is killed
// if it takes longer than a few seconds.
std::string RunTool(std::vector<std::string> argv, std::vector<std::string> env) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  char buffer[4096];
  while (child > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd polled{out[0], POLLIN, 0};
    if (::poll(&polled, 1, 100) <= 0) continue;
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  if (child > 0 && !WaitForExit(child, 2s)) {
    ::kill(child, SIGKILL);
    WaitForExit(child, 2s);
  }
  return text;
}

// True once something listens on 127.0.0.1:port; the kernel's table is read, so
// the door's one accept is not spent on a probe.
bool Listening(int port) {
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// `count` copies of a UTF-8 glyph.
std::string Glyphs(const char* glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

// A pane row as the client shows it: texts at 1-based columns, later ones over
// earlier ones, trailing spaces dropped as capture-pane drops them.
std::string RowOf(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The first six rows of every page: the art, the rules and the column header.
void ExpectHeader(const std::vector<std::string>& rows) {
  const std::string title = "Quorvane for RemoteAccess 2.xx";
  const std::string signature = "By Halvering";
  const std::string expected[] = {
      " " + Glyphs("\u2584", 78),
      "  " + title + std::string(77 - title.size() - signature.size() - 1, ' ') + signature,
      " " + Glyphs("\u2580", 78),
      Glyphs("\u2500", 80),
      "## UserName/Handle    Node  BaudRate  LogOn  LogOff  Times  Location",
      Glyphs("\u2500", 80),
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("header row " + std::to_string(i + 1));
    EXPECT_EQ(rows[i], expected[i]);
  }
}

class TelnetClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = FindProgram("tmux");
    telnet_ = FindProgram("telnet");
    if (!tmux_ || !telnet_) {
      GTEST_SKIP() << "needs tmux and telnet on PATH (Debian packages tmux and telnet)";
    }
    door_ = BuildDir() / "quorva";
    const fs::path sample = BuildDir() / "sample";
    if (::access(door_.c_str(), X_OK) != 0 || !fs::exists(sample / "RA" / "CONFIG.RA")) {
      GTEST_SKIP() << "the door binary and the sample BBS are not built in " << BuildDir();
    }
    testing_support::CopySample(dir_.Path());
    MakeRemoteDropFile();
    WriteCallers();
    // A server of our own, its socket in the test's directory, so nothing is left behind.
    socket_path_ = dir_.Path() / "tmux.sock";
    // The pane outlives the client, so its last screen can still be read.
    dir_.Write("tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
  }

  void TearDown() override {
    if (door_pid_ > 0 && !exit_code_) {
      ::kill(door_pid_, SIGKILL);
      WaitForExit(door_pid_, 5s);
    }
    if (client_started_) Tmux({"kill-server"});
  }

  // COM1 at 38400: a remote caller on the first port.
  void MakeRemoteDropFile() {
    std::string text = ReadFile(dir_.Path() / "RA" / "DORINFO1.DEF");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find("\r\n", start);
      lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    ASSERT_GE(lines.size(), 5u);
    lines[3] = "COM1";
    lines[4] = "38400";
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    dir_.Write("RA/DORINFO1.DEF", joined);
  }

  static std::string CallerName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "Caller Number %02d", number);
    return name;
  }

  // A caller's row of the list, each column where the layout puts it.
  static std::string CallerRow(int number) {
    char shown[8];
    std::snprintf(shown, sizeof shown, "%02d ", number);
    return RowOf({{1, shown + CallerName(number)}, {23, " 01    "}, {29, "2400"}, {39, "10:00"},
                  {46, "10:05"}, {54, "3"}, {61, kLocation}});
  }

  void WriteCallers() {
    std::string bytes;
    for (int number = 1; number <= kCallerCount; ++number) {
      app::LastCallRecord record;
      record.Node = 1;
      record.CallerName = CallerName(number);
      record.CallerHandle = "Handle";
      // 20 characters: the row's 20 spaces and 20 BS then end at column 1 of the next
      // row on every terminal. After a shorter place tmux, unlike a DOS screen, takes
      // the BS back across the wrapped row's start.
      record.Location = kLocation;
      record.Baud = 2400;
      record.Times = 3;
      record.LogOn = "10:00";
      record.LogOff = "10:05";
      const auto encoded = app::EncodeLastCall(record);
      bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    dir_.Write("RA/LASTCALL.BBS", bytes);
  }

  // The door listening on a fresh loopback port, then the telnet client in tmux.
  // Another program may take the port between the probe and the door's bind:
  // then the door ends at once and a new port is tried.
  void StartDoorAndClient(const std::string& line_options) {
    int port = 0;
    for (int attempt = 0; attempt < 3 && port == 0; ++attempt) port = StartDoor(line_options);
    ASSERT_NE(port, 0) << "the door never listened: " << ReadFile(dir_.Path() / "stderr.txt");
    client_started_ = true;
    Tmux({"new-session", "-d", "-x", "80", "-y", "25", telnet_->string(), "127.0.0.1", std::to_string(port)});
  }

  // The port the door listens on, or 0 when it ended first.
  int StartDoor(const std::string& line_options) {
    const int port = testing_support::FreeLoopbackPort();
    if (port == 0) return 0;
    std::vector<std::string> argv = {door_.string(), "RA"};
    std::vector<std::string> env =
        EnvironmentWith({"DOOR_", "TMUX"}, {"DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) + line_options});
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    const std::string errors = (dir_.Path() / "stderr.txt").string();
    const std::string directory = dir_.Path().string();
    door_pid_ = ::fork();
    if (door_pid_ < 0) return 0;
    if (door_pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Listening(port)) return port;
      if (WaitForExit(door_pid_, 20ms)) {
        door_pid_ = -1;
        return 0;
      }
    }
    ::kill(door_pid_, SIGKILL);
    WaitForExit(door_pid_, 5s);
    door_pid_ = -1;
    return 0;
  }

  std::string Tmux(std::vector<std::string> arguments) {
    std::vector<std::string> argv = {tmux_->string(), "-S", socket_path_.string(), "-f",
                                     (dir_.Path() / "tmux.conf").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A UTF-8 pane, whatever the test runner's locale.
    return RunTool(argv, EnvironmentWith({"TMUX", "LANG", "LC_"}, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}));
  }

  std::vector<std::string> Pane() {
    std::vector<std::string> rows;
    std::istringstream text(Tmux({"capture-pane", "-p"}));
    std::string row;
    while (std::getline(text, row)) rows.push_back(row);
    rows.resize(25);
    return rows;
  }

  static std::string Joined(const std::vector<std::string>& rows) {
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    return all;
  }

  // The pane once it holds `wanted`, or the last pane seen when it never did.
  std::vector<std::string> PaneWith(const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::vector<std::string> rows = Pane();
    while (Joined(rows).find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kPollStep);
      rows = Pane();
    }
    return rows;
  }

  // Types a key until the pane shows `wanted`: a key that lands before a prompt's
  // first purge is dropped by design, so one more follows after a full cycle.
  std::vector<std::string> TypeUntil(const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    auto next_key = std::chrono::steady_clock::now();
    std::vector<std::string> rows = Pane();
    while (Joined(rows).find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (std::chrono::steady_clock::now() >= next_key) {
        Tmux({"send-keys", "-l", " "});
        next_key = std::chrono::steady_clock::now() + 3s;  // longer than one MORE cycle
      }
      std::this_thread::sleep_for(kPollStep);
      rows = Pane();
    }
    return rows;
  }

  std::optional<int> DoorExit() {
    exit_code_ = WaitForExit(door_pid_, kPatience);
    return exit_code_;
  }

  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(dir_.Path() / "RA" / "RA.LOG"));
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
    return lines;
  }

  testing_support::TempDir dir_;
  fs::path door_;
  std::optional<fs::path> tmux_;
  std::optional<fs::path> telnet_;
  fs::path socket_path_;
  pid_t door_pid_ = -1;
  std::optional<int> exit_code_;
  bool client_started_ = false;
};

TEST_F(TelnetClientTest, PagesArriveAndTurnWithKeysTypedInTheClient) {
  // No ",utf8": the door asks the pane, which takes UTF-8.
  StartDoorAndClient("");

  std::vector<std::string> rows = PaneWith("There's 12 Callers So Far!");
  ASSERT_NE(Joined(rows).find("There's 12 Callers So Far!"), std::string::npos) << Joined(rows);
  SCOPED_TRACE(Joined(rows));
  ExpectHeader(rows);
  for (int number = 1; number <= 12; ++number) {
    SCOPED_TRACE("caller " + std::to_string(number));
    EXPECT_EQ(rows[static_cast<std::size_t>(number + 5)], CallerRow(number));
  }
  // CP437 196 (─) arrives as UTF-8: the page-end rule right under the 12th row.
  EXPECT_EQ(rows[18], Glyphs("\u2500", 80));
  EXPECT_EQ(Joined(rows).find(CallerName(13)), std::string::npos);

  rows = TypeUntil("Total of 14 Callers to Quorva Sample BBS");
  ASSERT_NE(Joined(rows).find("Total of 14 Callers to Quorva Sample BBS"), std::string::npos) << Joined(rows);
  SCOPED_TRACE(Joined(rows));
  ExpectHeader(rows);
  EXPECT_EQ(rows[6], CallerRow(13));
  EXPECT_EQ(rows[7], CallerRow(14));
  EXPECT_EQ(rows[8], Glyphs("\u2500", 80));

  rows = TypeUntil("Registered To: Sam Sysop of Quorva Sample BBS...");
  EXPECT_NE(Joined(rows).find("Registered To: Sam Sysop of Quorva Sample BBS..."), std::string::npos)
      << Joined(rows);

  EXPECT_EQ(DoorExit(), std::optional<int>(0)) << ReadFile(dir_.Path() / "stderr.txt");
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 5u) << ReadFile(dir_.Path() / "RA" / "RA.LOG");
  EXPECT_NE(log[1].find("> Quorvane Door Excuted by Sam Sysop"), std::string::npos) << log[1];
  EXPECT_NE(log[2].find("> Quorvane Door Finished!"), std::string::npos) << log[2];
}

TEST_F(TelnetClientTest, HangingUpTheClientEndsTheDoorWithExitCodeZero) {
  StartDoorAndClient(",cp437");

  const std::vector<std::string> rows = PaneWith("There's 12 Callers So Far!");
  ASSERT_NE(Joined(rows).find("There's 12 Callers So Far!"), std::string::npos) << Joined(rows);
  // Plain 8-bit CP437 on a UTF-8 pane garbles the art, but the ASCII rows stand.
  EXPECT_EQ(rows[6], CallerRow(1)) << Joined(rows);

  // The whole client goes: tmux takes the telnet client down with it.
  Tmux({"kill-server"});
  client_started_ = false;

  EXPECT_EQ(DoorExit(), std::optional<int>(0)) << ReadFile(dir_.Path() / "stderr.txt");
  // Ended during the list: only the start lines are in the log.
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 2u) << ReadFile(dir_.Path() / "RA" / "RA.LOG");
  EXPECT_NE(log[1].find("> Quorvane Door Excuted by Sam Sysop"), std::string::npos) << log[1];
}

}  // namespace
