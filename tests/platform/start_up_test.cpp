// The host's command-line options, the choice of the caller's line, and the start-up's drop file.
#include "platform/host/start_up.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

namespace platform::host {
namespace {

using Arguments = std::vector<std::string>;
using testing_support::LocalPair;
using testing_support::LoopbackListener;
using testing_support::SocketPair;

TEST(CommandLineTest, OptionsAnywhereLeaveTheArgumentsInTheirOrder) {
  struct Case {
    const char* what;
    Arguments given;
    Arguments arguments;
    // An empty optional means that the option was not given, which the caller can tell apart from
    // any value.
    std::optional<std::string> drop_file;
    std::optional<std::string> line;
    std::optional<int> node;
  };
  // A value may follow "=" or stand as the next argument. The bare "--" is removed and everything
  // behind it belongs to the door, even --node=2. Arguments with a single dash are never taken as
  // host options, so -? stays in the list for the door's own help.
  const Case kCases[] = {
      {"none", {"RA", "-ALIAS"}, {"RA", "-ALIAS"}, {}, {}, {}},
      {"before", {"--node=2", "--line=stdio", "RA", "-ALIAS"}, {"RA", "-ALIAS"}, {}, "stdio", 2},
      {"after", {"RA", "-ALIAS", "--dropfile=/bbs/node2"}, {"RA", "-ALIAS"}, "/bbs/node2", {}, {}},
      {"between", {"RA", "--line", "raw:0", "-ALIAS"}, {"RA", "-ALIAS"}, {}, "raw:0", {}},
      {"separate value", {"--dropfile", "/x/DOOR32.SYS", "RA"}, {"RA"}, "/x/DOOR32.SYS", {}, {}},
      {"last wins", {"--node=2", "RA", "--node=12"}, {"RA"}, {}, {}, 12},
      {"-- ends options", {"--", "--node=2"}, {"--node=2"}, {}, {}, {}},
      {"door's help stays", {"--node=3", "-?"}, {"-?"}, {}, {}, 3},
      {"single dash is the door's", {"-alias", "/?", "-"}, {"-alias", "/?", "-"}, {}, {}, {}},
      {"connect with telnet", {"RA", "--line=connect:bbs.example:2323,telnet"}, {"RA"}, {},
       "connect:bbs.example:2323,telnet", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto parsed = ParseCommandLine(c.given, error);
    // The result is read through below, so a failed parse has to stop the test here.
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->arguments, c.arguments);
    EXPECT_EQ(parsed->drop_file, c.drop_file);
    EXPECT_EQ(parsed->line, c.line);
    EXPECT_EQ(parsed->node, c.node);
    EXPECT_FALSE(parsed->help);
  }
}

TEST(CommandLineTest, HelpAndVersionAreFlags) {
  std::string error;
  const auto help = ParseCommandLine({"RA", "--help"}, error);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help);
  const auto version = ParseCommandLine({"--version"}, error);
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->version);
}

TEST(CommandLineTest, BadOptionsAreNamedWithWhatIsAccepted) {
  struct Case {
    Arguments given;
    std::vector<std::string> in_message;
  };
  // A number must fill its whole value and lie in 1 to 65535: 2x is refused for its last letter,
  // and 99999999999, too large for a 32-bit int, must be refused and not wrap round. A --line
  // value is checked while the options are parsed, so a bad one is reported before any line is
  // chosen.
  const Case kCases[] = {
      {{"RA", "--nodes=2"}, {"--nodes", "--dropfile=PATH", "--line=SPEC", "--node=N"}},
      {{"--node=0", "RA"}, {"--node=0", "1 to 65535"}},
      {{"--node=two"}, {"--node=two", "number"}},
      {{"--node=2x"}, {"--node=2x"}},
      {{"--node=99999999999"}, {"--node=99999999999"}},
      {{"RA", "--node"}, {"--node", "needs a value"}},
      {{"--line=telnet:3"}, {"--line=telnet:3", "unknown line kind", "connect:HOST:PORT"}},
      {{"--line=raw:x"}, {"--line=raw:x", "raw:3"}},
      {{"--line=connect:host"}, {"--line=connect:host", "a host and a port"}},
      {{"--line=connect:host:0"}, {"1 to 65535"}},
      {{"--line=stdio,telnet"}, {"stdio", "utf8"}},
      {{"--line=raw:0,latin1"}, {"latin1"}},
      {{"--line=socket:0,cp437,utf8"}, {"\",utf8\" and \",cp437\""}},
      {{"--dropfile="}, {"--dropfile"}},
      {{"--help=yes"}, {"--help", "no value"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.given.front());
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.given, error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the program's name.
    EXPECT_EQ(error.rfind("quorva: ", 0), 0u) << error;
    for (const std::string& part : c.in_message) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
}

TEST(CommandLineTest, ProgramOptionsComeBackInTheirOrderWithTheirValues) {
  // Each entry gives the option's name, whether it takes a value, and its text for the usage
  // screen, with its own line breaks.
  const ProgramOption kProgram[] = {{"--bbs", true, "  --bbs=KIND  the kind\n"}, {"--quiet", false, "  --quiet\n"}};
  std::string error;
  const auto parsed =
      ParseCommandLine({"--bbs=enigma", "RA", "--quiet", "--node=2", "--bbs", "ra", "-ALIAS"}, error, kProgram);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->arguments, (Arguments{"RA", "-ALIAS"}));
  EXPECT_EQ(parsed->node, 2);
  // A repeated program option is kept each time, unlike --node, where the last one wins; the
  // program decides what a repeat means. An option without a value comes back with an empty one.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"--bbs", "enigma"}, {"--quiet", ""}, {"--bbs", "ra"}};
  EXPECT_EQ(parsed->program_options, expected);

  struct Case {
    Arguments given;
    std::string in_message;
  };
  // The last case shows that the message for an unknown option lists the program's options ahead
  // of the host's own.
  for (const Case& c : {Case{{"--quiet=yes"}, "--quiet takes no value"}, Case{{"RA", "--bbs"}, "--bbs needs a value"},
                        Case{{"--colour"}, "--bbs=..., --quiet, --dropfile=PATH"}}) {
    SCOPED_TRACE(c.given.front());
    EXPECT_FALSE(ParseCommandLine(c.given, error, kProgram));
    EXPECT_NE(error.find(c.in_message), std::string::npos) << error;
  }
  // Without them, they are unknown options like any other.
  EXPECT_FALSE(ParseCommandLine({"--bbs=ra"}, error));
  const std::string usage = UsageText(kProgram);
  // The program's options come as one unbroken block, in the order given. If the block were
  // missing, find would return the largest possible position and the comparison would fail.
  EXPECT_LT(usage.find("  --bbs=KIND  the kind\n  --quiet\n"), usage.find("--dropfile=PATH"));
}

TEST(CommandLineTest, UsageNamesEveryLineKindAndOption) {
  const std::string usage = UsageText();
  for (const char* part : {"socket:FD", "raw:FD", "stdio", "serial:DEVICE", "listen:ADDR:PORT", "connect:HOST:PORT",
                           "--dropfile=PATH", "--line=SPEC", "--node=N", "--version", "DOOR_COM1", "DOOR_DRIVE_A",
                           "DOOR_SCREEN_DUMP", "-ALIAS", ",utf8", ",cp437", ",telnet", ",passive"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // It is read on an 80-column terminal.
  for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    // The difference leaves out the line break, so a text of exactly 80 columns still passes.
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

// A BBS or a script reads the door's end from its exit code.
TEST(CommandLineTest, UsageGivesEachExitCode) {
  const std::string usage = UsageText();
  // The rows are searched for from the heading on, so the same words earlier in the text do not
  // count. The line break at the start of each row ties it to the beginning of a line.
  const std::size_t table = usage.find("\nExit status:\n");
  ASSERT_NE(table, std::string::npos) << usage;
  for (const char* row : {"\n  0      a session that ran", "\n  N      \"Runtime error N at PLACE.\"",
                          "\n  64     a bad command line", "\n  69     the caller's line could not be opened"}) {
    EXPECT_NE(usage.find(row, table), std::string::npos) << row;
  }
}

// "{fd}" in `text` becomes `fd`.
std::string WithFd(std::string text, int fd) {
  // Each round replaces the first mark left, and since digits never form a new mark the loop ends.
  // The 4 is the length of "{fd}"; with descriptor 5, "raw:{fd}" becomes "raw:5". Tables can so
  // name a descriptor whose number is known only when the test runs.
  for (std::size_t at; (at = text.find("{fd}")) != std::string::npos;) text.replace(at, 4, std::to_string(fd));
  return text;
}

TEST(ChooseLinesTest, OptionThenEnvironmentThenTheDropFilesSocketEachMadeOnce) {
  const SocketPair pair = LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  const std::string fd = std::to_string(pair.door.Fd());
  drop::DropFile telnet;
  telnet.Comm = drop::kTelnet;
  telnet.CommHandle = pair.door.Fd();
  telnet.CommHandleText = fd;
  // The serial and local files keep the telnet file's open socket handle, so only the kind of
  // connection can explain why they give no line.
  drop::DropFile serial = telnet;
  serial.Comm = drop::kSerial;
  drop::DropFile local = telnet;
  local.Comm = drop::kLocal;
  struct Setting {
    std::string value;
    std::string source;
  };
  struct Case {
    const char* what;
    std::optional<std::string> option;
    std::map<std::string, std::string> environment;
    std::optional<drop::DropFile> door32;
    std::optional<Setting> com1;
    std::optional<Setting> com2;
  };
  // --line serves every port and hides the environment. Without it, each port has its own
  // variable, and DOOR32.SYS can fill only COM1, and only when that variable is unset. The socket
  // it names is passive, because the BBS has already negotiated telnet with the caller.
  const Case kCases[] = {
      {"option wins", "raw:{fd}", {{"DOOR_COM1", "stdio"}}, telnet, Setting{"raw:{fd}", "--line"},
       Setting{"raw:{fd}", "--line"}},
      {"environment per port", {}, {{"DOOR_COM2", "stdio"}}, {}, {}, Setting{"stdio", "DOOR_COM2"}},
      {"environment before the socket", {}, {{"DOOR_COM1", "raw:{fd}"}}, telnet, Setting{"raw:{fd}", "DOOR_COM1"},
       {}},
      {"socket, passive, for COM1 only", {}, {}, telnet, Setting{"socket:{fd},passive", "DOOR32.SYS"}, {}},
      {"serial handle is no device", {}, {}, serial, {}, {}},
      {"local", {}, {}, local, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CommandLine command_line;
    if (c.option) command_line.line = WithFd(*c.option, pair.door.Fd());
    std::map<std::string, std::string> environment;
    for (const auto& [name, value] : c.environment) environment[name] = WithFd(value, pair.door.Fd());
    // Answers as getenv does, with null for an unset name. The pointer leads into the map, so the
    // map must not change while the lines are being chosen.
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    };
    const LineSettings settings = ChooseLines(command_line, c.door32, lookup);
    for (const auto& [port, expected] : {std::pair{0, c.com1}, std::pair{1, c.com2}}) {
      const auto& got = settings.ports[static_cast<std::size_t>(port)];
      // The next lines read through both optionals, so the test must stop here if just one of them
      // is set.
      ASSERT_EQ(got.has_value(), expected.has_value()) << "COM" << port + 1;
      if (got) {
        EXPECT_EQ(got->value, WithFd(expected->value, pair.door.Fd()));
        EXPECT_EQ(got->source, expected->source);
        // The descriptor is open, so every setting chosen must come with its line already made.
        EXPECT_TRUE(got->line) << got->problem;
      }
    }
    if (c.option) {
      // One line for --line, whichever port the session opens.
      for (const auto& port : settings.ports) EXPECT_EQ(port->line.get(), settings.ports[0]->line.get());
    }
    // Only a serial DOOR32.SYS earns the hint to name a device, since its handle cannot be used as
    // one. Comm 1 is the serial kind.
    EXPECT_EQ(settings.unset_hint.find("--line=serial:DEVICE") != std::string::npos, c.door32 && c.door32->Comm == 1);
  }
}

TEST(ChooseLinesTest, TheOptionsLineIsTheOneItsCheckMade) {
  const SocketPair pair = LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  std::string error;
  const auto parsed = ParseCommandLine({"RA", "--line=raw:" + std::to_string(pair.door.Fd())}, error);
  ASSERT_TRUE(parsed) << error;
  // Checking the option makes its line, which the parsed command line then carries along.
  ASSERT_TRUE(parsed->line_made);
  // A null lookup stands for an empty environment.
  const LineSettings settings = ChooseLines(*parsed, std::nullopt, nullptr);
  for (const auto& port : settings.ports) {
    ASSERT_TRUE(port);
    // Each port must share the line made by the check, so that no second one is built for the same
    // descriptor.
    EXPECT_EQ(port->line, parsed->line_made);
  }
}

TEST(ChooseLinesTest, ADoor32SysHandleThatIsNoSocketOfTheDoorsIsOneLineNamingIt) {
  const testing_support::TempDir dir;
  dir.Write("file", "not a caller");
  // This file, the pipe and the listener are all open descriptors, so they must be refused for
  // what they are and not for being closed.
  const int file = ::open((dir.Path() / "file").c_str(), O_RDWR);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const LoopbackListener listener;
  ASSERT_TRUE(listener.IsOpen());
  const SocketPair pair = LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  struct Case {
    std::string handle;   // DOOR32.SYS line 2
    const char* reason;   // in the line; "" for a handle that serves
  };
  // The handle must be a number from end to end, though blanks around it are allowed, as the last
  // case shows. 2147483648 is one more than a 32-bit int holds, so it is no descriptor number
  // rather than one that is not open. The listener is a socket, but no caller is connected to it.
  const Case kCases[] = {
      {"abc", "no descriptor number"},
      {"", "no descriptor number"},
      {"3x", "no descriptor number"},
      {"2147483648", "no descriptor number"},
      {"-1", "no descriptor number"},
      {"99", "not open"},
      {std::to_string(file), "regular file, not a socket"},
      {std::to_string(pipe_ends[0]), "pipe, not a socket"},
      {std::to_string(pipe_ends[1]), "pipe, not a socket"},
      {std::to_string(listener.Fd()), "listening socket"},
      {" " + std::to_string(pair.door.Fd()) + " ", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("handle \"" + c.handle + "\"");
    drop::DropFile door32;
    door32.Comm = drop::kTelnet;
    // Only the text is filled in, so it alone must decide whether the handle serves.
    door32.CommHandleText = c.handle;
    const LineSettings settings = ChooseLines({}, door32, nullptr);
    ASSERT_TRUE(settings.ports[0].has_value());
    const LineSetting& setting = *settings.ports[0];
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(setting.line);
      EXPECT_EQ(setting.problem, "");
      continue;
    }
    EXPECT_FALSE(setting.line);
    EXPECT_NE(setting.problem.find(c.reason), std::string::npos) << setting.problem;
    // The handle is quoted just as the file has it, so even an empty one can be seen in the
    // message.
    EXPECT_NE(setting.problem.find("\"" + c.handle + "\""), std::string::npos) << setting.problem;
    EXPECT_NE(setting.problem.find("--line=stdio"), std::string::npos) << "the likely cause";
    EXPECT_EQ(setting.problem.find('\n'), std::string::npos);
    // A bad handle concerns COM1 alone and must not leave a problem on the other ports.
    for (std::size_t port = 1; port < settings.ports.size(); ++port) EXPECT_FALSE(settings.ports[port]);
  }
  ::close(file);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(ChooseLinesTest, ARawDescriptorMustBeOneTheDoorCanReadAndWrite) {
  const testing_support::TempDir dir;
  dir.Write("file", "");
  const std::string fifo = (dir.Path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, a named pipe does not wait for another process, and its one
  // descriptor works both ways. That makes it the opposite of the two ends of a plain pipe, which
  // work one way each.
  const int fifo_both = ::open(fifo.c_str(), O_RDWR);
  const int file = ::open((dir.Path() / "file").c_str(), O_RDWR);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const SocketPair pair = LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  struct Case {
    const char* what;
    int fd;
    const char* reason;  // "" for one that serves
  };
  // A raw line uses one descriptor for both directions, so a pipe end open only for reading or
  // only for writing is refused, and the message says which. A regular file can be read and
  // written but has nobody at the other end.
  const Case kCases[] = {
      {"socket", pair.door.Fd(), ""},
      {"pty", slave, ""},
      {"pipe open both ways", fifo_both, ""},
      {"read end of a pipe", pipe_ends[0], "only for reading"},
      {"write end of a pipe", pipe_ends[1], "only for writing"},
      {"regular file", file, "regular file, not a socket, a terminal or a pipe"},
      {"not open", 987, "not open"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string value = "raw:" + std::to_string(c.fd);
    const auto lookup = [&](const char* name) -> const char* {
      // Only COM1 is set; every other variable the code asks for is reported as unset.
      return std::string_view(name) == "DOOR_COM1" ? value.c_str() : nullptr;
    };
    const LineSettings settings = ChooseLines({}, std::nullopt, lookup);
    ASSERT_TRUE(settings.ports[0].has_value());
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(settings.ports[0]->line) << settings.ports[0]->problem;
      continue;
    }
    EXPECT_FALSE(settings.ports[0]->line);
    EXPECT_NE(settings.ports[0]->problem.find(c.reason), std::string::npos) << settings.ports[0]->problem;
    // The message names the variable and its value, so the sysop can find the setting to change.
    EXPECT_NE(settings.ports[0]->problem.find("DOOR_COM1=\"" + value + "\""), std::string::npos);
  }
  for (const int fd : {fifo_both, file, pipe_ends[0], pipe_ends[1], master, slave}) ::close(fd);
}

TEST(StartUpTest, SeveralNodeFilesRefuseAndNoneGivesANote) {
  testing_support::TempDir dir;
  // Files for nodes 2 and 3 lie side by side and no node is given, so there is no telling which
  // caller this is. The start must be refused, with --node named as the way to choose.
  dir.Write("a/DORINFO2.DEF", "x\r\n");
  dir.Write("a/DORINFO3.DEF", "x\r\n");
  // This directory exists and is not empty, but holds no drop file.
  dir.Write("b/CONFIG.RA", "x");
  const auto no_environment = [](const char*) -> const char* { return nullptr; };
  std::string error;
  CommandLine command_line;
  command_line.arguments = {(dir.Path() / "a").string()};
  EXPECT_FALSE(DecideStartUp(command_line, no_environment, error));
  EXPECT_NE(error.find("--node"), std::string::npos) << error;

  command_line.arguments = {(dir.Path() / "b").string()};
  // A missing drop file is no error: the start goes on without one and leaves a single note for
  // the sysop.
  const auto start = DecideStartUp(command_line, no_environment, error);
  ASSERT_TRUE(start);
  EXPECT_FALSE(start->drop_file);
  ASSERT_EQ(start->notes.size(), 1u);
  EXPECT_NE(start->notes[0].find("local session"), std::string::npos) << start->notes[0];

  command_line.arguments = {"-?"};  // the help screen reads no drop file
  const auto help = DecideStartUp(command_line, no_environment, error);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->notes.empty());
}

TEST(StartUpTest, TheChosenDropFileComesReadWithWhetherALineIsGiven) {
  testing_support::TempDir dir;
  // The first line, 0, means a local session, so the file itself offers no line for the caller.
  // The board's name is the fourth line here but the first in DORINFO1.DEF.
  dir.Write("a/DOOR32.SYS", "0\r\n0\r\n0\r\nBoard\r\n1\r\nDora Door\r\nDD\r\n1\r\n5\r\n1\r\n1\r\n");
  dir.Write("b/DORINFO1.DEF", "Board\r\nSam\r\nSysop\r\nCOM1\r\n0\r\n");
  struct Case {
    const char* what;
    std::string directory;
    std::map<std::string, std::string> environment;
    drop::Format format;
    bool line_given;
  };
  const Case kCases[] = {
      {"DOOR32.SYS, no line", "a", {}, drop::Format::Door32, false},
      {"DOOR32.SYS, COM1 set", "a", {{"DOOR_COM1", "stdio"}}, drop::Format::Door32, true},
      {"DORINFO1.DEF", "b", {}, drop::Format::Dorinfo, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    CommandLine command_line;
    // The door's first argument names the directory where the drop file is looked for.
    command_line.arguments = {(dir.Path() / c.directory).string()};
    std::string error;
    const auto start = DecideStartUp(command_line, lookup, error);
    ASSERT_TRUE(start) << error;
    ASSERT_TRUE(start->drop_file);
    EXPECT_EQ(start->drop_file->format, c.format);
    // The file has been read by the time the start is decided, so later code can use its fields
    // without opening it again.
    EXPECT_EQ(start->drop_file->reading, drop::Reading::Read);
    EXPECT_TRUE(start->drop_file->chosen);
    // True only where DOOR_COM1 is set; a drop file on its own does not count as a line given.
    EXPECT_EQ(start->drop_file->line_given, c.line_given);
    // Both formats must deliver the same board name, though each keeps it in a different place.
    EXPECT_EQ(start->drop_file->BoardName->View(), "Board");
  }
}

}  // namespace
}  // namespace platform::host
