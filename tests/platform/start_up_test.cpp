// The host's command-line options, the choice of the caller's line, and the drop-file search.
#include "platform/host/start_up.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/drop_file_search.h"
#include "tests/support/temp_dir.h"

namespace platform::host {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineTest, OptionsAnywhereLeaveTheArgumentsInTheirOrder) {
  struct Case {
    const char* what;
    Arguments given;
    Arguments arguments;
    std::optional<std::string> drop_file;
    std::optional<std::string> line;
    std::optional<int> node;
  };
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
      {{"--dropfile="}, {"--dropfile"}},
      {{"--help=yes"}, {"--help", "no value"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.given.front());
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.given, error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(error.rfind("quorva: ", 0), 0u) << error;
    for (const std::string& part : c.in_message) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
}

TEST(CommandLineTest, ProgramOptionsComeBackInTheirOrderWithTheirValues) {
  const ProgramOption kProgram[] = {{"--bbs", true, "  --bbs=KIND  the kind\n"}, {"--quiet", false, "  --quiet\n"}};
  std::string error;
  const auto parsed =
      ParseCommandLine({"--bbs=enigma", "RA", "--quiet", "--node=2", "--bbs", "ra", "-ALIAS"}, error, kProgram);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->arguments, (Arguments{"RA", "-ALIAS"}));
  EXPECT_EQ(parsed->node, 2);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"--bbs", "enigma"}, {"--quiet", ""}, {"--bbs", "ra"}};
  EXPECT_EQ(parsed->program_options, expected);

  struct Case {
    Arguments given;
    std::string in_message;
  };
  for (const Case& c : {Case{{"--quiet=yes"}, "--quiet takes no value"}, Case{{"RA", "--bbs"}, "--bbs needs a value"},
                        Case{{"--colour"}, "--bbs=..., --quiet, --dropfile=PATH"}}) {
    SCOPED_TRACE(c.given.front());
    EXPECT_FALSE(ParseCommandLine(c.given, error, kProgram));
    EXPECT_NE(error.find(c.in_message), std::string::npos) << error;
  }
  // Without them, they are unknown options like any other.
  EXPECT_FALSE(ParseCommandLine({"--bbs=ra"}, error));
  const std::string usage = UsageText(kProgram);
  EXPECT_LT(usage.find("  --bbs=KIND  the kind\n  --quiet\n"), usage.find("--dropfile=PATH"));
}

TEST(CommandLineTest, UsageNamesEveryLineKindAndOption) {
  const std::string usage = UsageText();
  for (const char* part : {"socket:FD", "raw:FD", "stdio", "serial:DEVICE", "listen:ADDR:PORT", "connect:HOST:PORT",
                           "--dropfile=PATH", "--line=SPEC", "--node=N", "--version", "DOOR_COM1", "DOOR_DRIVE_A",
                           "DOOR_SCREEN_DUMP", "-ALIAS", ",utf8", ",telnet", ",passive"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // It is read on an 80-column terminal.
  for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

TEST(ChooseLinesTest, OptionThenEnvironmentThenTheDropFilesSocket) {
  Door32Sys telnet;
  telnet.Comm = Door32Sys::kTelnet;
  telnet.CommHandle = 7;
  Door32Sys serial = telnet;
  serial.Comm = Door32Sys::kSerial;
  Door32Sys local = telnet;
  local.Comm = Door32Sys::kLocal;
  struct Case {
    const char* what;
    std::optional<std::string> option;
    std::map<std::string, std::string> environment;
    std::optional<Door32Sys> door32;
    std::optional<LineSetting> com1;
    std::optional<LineSetting> com2;
  };
  const Case kCases[] = {
      {"option wins", "raw:5", {{"DOOR_COM1", "stdio"}}, telnet, LineSetting{"raw:5", "--line"},
       LineSetting{"raw:5", "--line"}},
      {"environment per port", {}, {{"DOOR_COM2", "stdio"}}, {}, {}, LineSetting{"stdio", "DOOR_COM2"}},
      {"environment before the socket", {}, {{"DOOR_COM1", "raw:3"}}, telnet, LineSetting{"raw:3", "DOOR_COM1"},
       LineSetting{"socket:7,passive", "DOOR32.SYS"}},
      {"socket, passive", {}, {}, telnet, LineSetting{"socket:7,passive", "DOOR32.SYS"},
       LineSetting{"socket:7,passive", "DOOR32.SYS"}},
      {"serial handle is no device", {}, {}, serial, {}, {}},
      {"local", {}, {}, local, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CommandLine command_line;
    command_line.line = c.option;
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    const LineSettings settings = ChooseLines(command_line, c.door32, lookup);
    for (const auto& [port, expected] : {std::pair{0, c.com1}, std::pair{1, c.com2}}) {
      const auto& got = settings.ports[static_cast<std::size_t>(port)];
      ASSERT_EQ(got.has_value(), expected.has_value()) << "COM" << port + 1;
      if (got) {
        EXPECT_EQ(got->value, expected->value);
        EXPECT_EQ(got->source, expected->source);
      }
    }
    EXPECT_EQ(settings.unset_hint.find("--line=serial:DEVICE") != std::string::npos, c.door32 && c.door32->Comm == 1);
  }
}

TEST(DropFileSearchTest, NodeNamesAsTheBbsesWriteThem) {
  struct Case {
    int node;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {1, {"DORINFO1.DEF"}},
      {9, {"DORINFO9.DEF"}},
      {10, {"DORINFO0.DEF", "DORINFOA.DEF", "DORINFO10.DEF"}},
      {11, {"DORINFOA.DEF", "DORINFOB.DEF", "DORINFO11.DEF"}},
      {15, {"DORINFOE.DEF", "DORINFOF.DEF", "DORINFO15.DEF"}},
      {16, {"DORINFOF.DEF", "DORINFO10.DEF", "DORINFO16.DEF"}},
      {36, {"DORINFOZ.DEF", "DORINFO24.DEF", "DORINFO36.DEF"}},
      {37, {"DORINFO25.DEF", "DORINFO37.DEF"}},
      {0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(DorinfoNamesForNode(c.node), c.names);
  }
}

TEST(DropFileSearchTest, ChoosesAsASysopExpects) {
  const std::string kDoor32Node3 = "2\r\n5\r\n38400\r\nBBS\r\n1\r\nJohn\r\nJ\r\n10\r\n60\r\n1\r\n3\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in the node directory
    std::optional<int> node;
    std::string chosen;              // "" for none
    DropFileFormat format;
    bool refused;
    bool door32_beside;
  };
  const Case kCases[] = {
      {"DORINFO1.DEF first", {"DORINFO1.DEF", "DORINFO2.DEF", "DOOR32.SYS"}, 2, "DORINFO1.DEF",
       DropFileFormat::Dorinfo, false, true},
      {"lower case, by node", {"dorinfo2.def", "dorinfo3.def"}, 3, "dorinfo3.def", DropFileFormat::Dorinfo, false,
       false},
      {"ENiGMA's node 12", {"DORINFOb.DEF", "DORINFO2.DEF"}, 12, "DORINFOb.DEF", DropFileFormat::Dorinfo, false,
       false},
      {"node from DOOR32.SYS", {"DORINFO2.DEF", "DORINFO3.DEF", "door32.sys"}, {}, "DORINFO3.DEF",
       DropFileFormat::Dorinfo, false, true},
      {"the only one", {"DORINFO7.DEF", "CONFIG.RA"}, {}, "DORINFO7.DEF", DropFileFormat::Dorinfo, false, false},
      {"the only one, other node", {"DORINFO7.DEF"}, 4, "DORINFO7.DEF", DropFileFormat::Dorinfo, false, false},
      {"DOOR32.SYS alone", {"Door32.Sys"}, {}, "Door32.Sys", DropFileFormat::Door32, false, true},
      {"several, no node", {"DORINFO2.DEF", "DORINFO3.DEF"}, {}, "", DropFileFormat::Dorinfo, true, false},
      {"several, none for the node", {"DORINFO2.DEF", "DORINFO3.DEF"}, 4, "", DropFileFormat::Dorinfo, true, false},
      {"nothing", {"CONFIG.RA"}, {}, "", DropFileFormat::Dorinfo, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    for (const std::string& name : c.files) {
      dir.Write("node/" + name, name.find("32") != std::string::npos ? kDoor32Node3 : "BBS\r\n");
    }
    const DropFileSearch search = FindDropFile(Files(), (dir.Path() / "node").string(), c.node);
    EXPECT_EQ(!search.refusal.empty(), c.refused) << search.refusal;
    EXPECT_EQ(search.door32_path.has_value(), c.door32_beside);
    if (c.chosen.empty()) {
      EXPECT_FALSE(search.found);
      if (!c.refused) {
        EXPECT_NE(search.not_found.find("DOOR32.SYS"), std::string::npos) << search.not_found;
      } else {
        EXPECT_NE(search.refusal.find("DORINFO2.DEF and DORINFO3.DEF"), std::string::npos) << search.refusal;
        EXPECT_NE(search.refusal.find("--node"), std::string::npos) << search.refusal;
      }
      continue;
    }
    ASSERT_TRUE(search.found);
    EXPECT_EQ(search.found->path, (dir.Path() / "node" / c.chosen).string());
    EXPECT_EQ(search.found->format, c.format);
  }
}

TEST(DropFileSearchTest, AFileIsTakenAsGivenWithADoor32SysBesideIt) {
  testing_support::TempDir dir;
  dir.Write("n/odd.name", "x\r\n");
  dir.Write("n/DOOR32.SYS", "2\r\n");
  DropFileSearch search = FindDropFile(Files(), (dir.Path() / "n" / "odd.name").string(), {});
  ASSERT_TRUE(search.found);
  EXPECT_EQ(search.found->format, DropFileFormat::Dorinfo);
  EXPECT_EQ(search.door32_path, (dir.Path() / "n" / "DOOR32.SYS").string());

  search = FindDropFile(Files(), (dir.Path() / "n" / "missing").string(), {});
  EXPECT_FALSE(search.found);
  EXPECT_NE(search.not_found.find("does not exist"), std::string::npos);
}

TEST(DropFileSearchTest, DriveLettersAreMapped) {
  testing_support::TempDir dir;
  dir.Write("ra/dorinfo1.def", "x\r\n");
  Files files;
  files.MapDrive('C', dir.Path().string());
  const DropFileSearch search = FindDropFile(files, "C:\\RA", {});
  ASSERT_TRUE(search.found);
  EXPECT_EQ(search.found->path, (dir.Path() / "ra" / "dorinfo1.def").string());
}

TEST(StartUpTest, SeveralNodeFilesRefuseAndNoneGivesANote) {
  testing_support::TempDir dir;
  dir.Write("a/DORINFO2.DEF", "x\r\n");
  dir.Write("a/DORINFO3.DEF", "x\r\n");
  dir.Write("b/CONFIG.RA", "x");
  const auto no_environment = [](const char*) -> const char* { return nullptr; };
  std::string error;
  CommandLine command_line;
  command_line.arguments = {(dir.Path() / "a").string()};
  EXPECT_FALSE(DecideStartUp(command_line, no_environment, error));
  EXPECT_NE(error.find("--node"), std::string::npos) << error;

  command_line.arguments = {(dir.Path() / "b").string()};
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

}  // namespace
}  // namespace platform::host
