// The command-line options, the usage text and the one place where the caller's line and the drop file are chosen.
#include "platform/host/start_up.h"

#include <charconv>
#include <cstdlib>

#include "drop/drop_file_search.h"
#include "platform/host/line.h"
#include "platform/host/line_kinds.h"
#include "platform/host/line_settings.h"
#include "platform/host/screen_dump.h"

namespace platform::host {
namespace {

// Settles how the door will run from the arguments, the environment and the drop file.
// ParseCommandLine separates options from arguments; DecideStartUp takes its result, maps the
// drives, searches for the drop file through them and then calls ChooseLines, which may need the
// DOOR32.SYS that search read. The environment is reached through a lookup that may itself be
// empty, so it is tested before each use. A bad option or a refused search returns null with the
// text in error, while an unusable line met in ChooseLines is only recorded in its setting.
constexpr std::string_view kOptionList = "--dropfile=PATH, --line=SPEC, --node=N, --help and --version";
constexpr int kHighestNode = 65535;

bool IsHelpArgument(std::string_view argument) {
  // The door's own help screen; no drop file is looked for.
  return argument == "-?" || argument == "/?" || argument == "?";
}

std::optional<int> ParseNode(std::string_view text) {
  // Five characters are enough for 65535 and keep the value well inside an int. Leading zeros
  // count towards the five: "00002" is node 2, "000002" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is compared because from_chars stops at the first character that does not fit: "12a"
  // would otherwise pass as 12. It does accept a minus sign, so "-5" is refused by the range test.
  if (problem != std::errc{} || end != text.data() + text.size() || value < 1 || value > kHighestNode) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error,
                                            std::span<const ProgramOption> program_options) {
  std::string option_list(kOptionList);
  if (!program_options.empty()) {
    std::string names;
    // Each name brings its own separator, so the host's list can follow directly: "--bbs=...,
    // --dropfile=PATH, ...".
    for (const ProgramOption& option : program_options) names += option.name + (option.takes_value ? "=..., " : ", ");
    option_list = names + option_list;
  }
  CommandLine parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "--" comes here too, being shorter than three characters. The first one ends the
    // options and is dropped; a later one is kept as an argument, like everything after the first.
    if (options_ended || argument.size() < 3 || argument.rfind("--", 0) != 0) {
      if (argument == "--" && !options_ended) {
        options_ended = true;
        continue;
      }
      parsed.arguments.push_back(argument);
      continue;
    }
    const auto equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> value;
    // "--line=" gives an empty value, which differs from no value: the next argument is not taken
    // for it. Only the first "=" splits, so a value may contain more of them.
    if (equals != std::string::npos) value = argument.substr(equals + 1);

    if (name == "--help" || name == "--version") {
      if (value) {
        error = "quorva: " + name + " takes no value";
        return std::nullopt;
      }
      (name == "--help" ? parsed.help : parsed.version) = true;
      // Parsing goes on after --help and --version, so a malformed option further along still
      // refuses the whole command line.
      continue;
    }
    // The program's options are looked up before the host's, so one that shares a host name such
    // as "--node" takes its place. Of two with the same name the later one wins.
    const ProgramOption* program_option = nullptr;
    for (const ProgramOption& option : program_options) {
      if (option.name == name) program_option = &option;
    }
    if (program_option != nullptr && !program_option->takes_value) {
      if (value) {
        error = "quorva: " + name + " takes no value";
        return std::nullopt;
      }
      parsed.program_options.emplace_back(name, std::string());
      continue;
    }
    if (program_option == nullptr && name != "--dropfile" && name != "--line" && name != "--node") {
      error = "quorva: unknown option " + name + "; the options are " + option_list;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= arguments.size()) {
        error = "quorva: " + name + " needs a value, e.g. " + name + (name == "--node" ? "=2" : "=...");
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, and the loop then skips it: "--node
      // --help" tries "--help" as the node and is refused.
      value = arguments[++i];
    }
    if (program_option != nullptr) {
      parsed.program_options.emplace_back(name, *value);
    } else if (name == "--dropfile") {
      if (value->empty()) {
        error = "quorva: --dropfile needs a drop file or a directory holding one";
        return std::nullopt;
      }
      parsed.drop_file = *value;
    } else if (name == "--node") {
      const auto node = ParseNode(*value);
      if (!node) {
        error = "quorva: --node=" + *value + ": the node is a number from 1 to " + std::to_string(kHighestNode);
        return std::nullopt;
      }
      parsed.node = node;
    } else {
      // Only --line gets this far, as other names were refused or handled above. The line is made
      // now so that a bad SPEC stops the start, and it is kept so that ChooseLines need not parse
      // it again; line and line_made must therefore be set together. What the line inherits is
      // checked later, in MakeLineSetting.
      std::string why;
      std::shared_ptr<Line> line = MakeLine(*value, why);
      if (!line) {
        error = UnusableLineSetting("--line", *value, why);
        return std::nullopt;
      }
      parsed.line = *value;
      parsed.line_made = std::move(line);
    }
  }
  return parsed;
}

std::string UsageText(std::span<const ProgramOption> program_options) {
  std::string program_usage;
  // The texts are joined with nothing between them, so one without its closing newline would run
  // into the --dropfile entry.
  for (const ProgramOption& option : program_options) program_usage += option.usage;
  return "Usage: quorva [OPTION]... BBSDIR [-ALIAS]\n"
         "       quorva -?        the door's help screen\n"
         "\n"
         "Shows today's callers from the records of the BBS whose directory BBSDIR is.\n"
         "BBSDIR is given without a trailing slash; -ALIAS lists handles instead of names.\n"
         "Options may come before or after the arguments.\n"
         "\n"
         "Options:\n" +
         program_usage +
         "  --dropfile=PATH  the drop file (DORINFO1.DEF, DORINFO<x>.DEF or DOOR32.SYS),\n"
         "                   or the directory the BBS writes it into (default: BBSDIR)\n"
         "  --line=SPEC      the caller's line (see below); wins over DOOR_COM<n>\n"
         "  --node=N         the node number, to choose among node-numbered drop files\n"
         "  --help           this text\n"
         "  --version        the door's version\n"
         "\n"
         "In a directory the door takes DORINFO<x>.DEF for the node (--node, or the node\n"
         "line of a DOOR32.SYS there; past 9 only where the BBS that numbered it is\n"
         "known); else DORINFO1.DEF; else the only DORINFO<x>.DEF; else DOOR32.SYS.\n"
         "Names are matched in any case.\n"
         "\n"
         "The caller's line, first found first: --line; DOOR_COM<n> for the drop file's\n"
         "port COMn; the telnet socket of a DOOR32.SYS beside the drop file.\n"
         "SPEC is one of:\n" +
         LineKindsUsage() +
         "\n"
         "Environment:\n"
         "  DOOR_COM1 ... DOOR_COM8        the caller's line for port COMn (a SPEC)\n"
         "  DOOR_DRIVE_A ... DOOR_DRIVE_Z  the host directory of a DOS drive letter\n"
         "  DOOR_SCREEN_DUMP               a file for the 4000-byte screen at every end\n"
         "\n"
         "Exit status:\n"
         "  0      a session that ran, whatever ended it (the caller, the idle or time\n"
         "         limit, a hang-up); also the help and syntax screens\n"
         "  N      \"Runtime error N at PLACE.\": DOS error N on one of the door's files\n"
         "         (2 file not found, 3 path not found, 5 access denied, 15 drive not\n"
         "         mapped, 100 read past the end, 101 write fault); the stderr line after\n"
         "         it names the host file, the reason and what to change\n"
         "  " + std::to_string(kStartUpRefused) + "     a bad command line or drop file choice, said on stderr; nothing opened\n"
         "  69     the caller's line could not be opened at all, said on stderr\n";
}

namespace {

// Strips blanks and tabs only; the result is a view into the caller's text and must not outlive
// it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// DOOR32.SYS's socket handle, as the BBS wrote it on line 2.
LineSetting Door32Setting(const drop::DropFile& door32) {
  // Copied into a string of its own, since it goes into both the setting and the message. A handle
  // written as " 5 " becomes "socket:5,passive".
  const std::string handle(Trimmed(door32.CommHandleText.View()));
  LineSetting setting{"socket:" + handle + ",passive", "DOOR32.SYS", nullptr, {}};
  std::string why;
  if (!ParseDescriptor(handle)) {
    why = "it is no descriptor number";
  } else {
    setting.line = MakeLine(setting.value, why);
    if (setting.line && setting.line->CheckInherited(why)) return setting;
    // Reached when no line was made or its check failed; clearing it leaves the setting with a
    // problem and no line.
    setting.line.reset();
  }
  setting.problem = UnusableDoor32Handle(handle, why);
  return setting;
}

}  // namespace

LineSettings ChooseLines(const CommandLine& command_line, const std::optional<drop::DropFile>& door32,
                         const EnvironmentLookup& environment) {
  LineSettings settings;
  std::optional<LineSetting> given;
  // Made once, before the loop. Each port then gets a copy of the setting, and the copies share
  // one Line.
  if (command_line.line) given = MakeLineSetting(*command_line.line, "--line", command_line.line_made);
  for (std::size_t port = 0; port < settings.ports.size(); ++port) {
    const std::string name = "DOOR_COM" + std::to_string(port + 1);
    if (given) {
      settings.ports[port] = given;
    } else if (const char* value = environment ? environment(name.c_str()) : nullptr) {
      settings.ports[port] = MakeLineSetting(value, name, nullptr);
    } else if (port == 0 && door32 && door32->Comm == drop::kTelnet) {
      settings.ports[port] = Door32Setting(*door32);
    }
  }
  // Set whether or not a port has a line, as the hint matters only for a port left without a
  // setting.
  if (door32 && door32->Comm == drop::kSerial) {
    settings.unset_hint = SerialHandleHint(door32->CommHandle);
  }
  return settings;
}

std::map<char, std::string> ChooseDrives(const EnvironmentLookup& environment) {
  std::map<char, std::string> drives;
  if (!environment) return drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("DOOR_DRIVE_") + letter;
    const char* directory = environment(variable.c_str());
    if (directory != nullptr && directory[0] != '\0') drives[letter] = directory;
  }
  return drives;
}

std::optional<StartUp> DecideStartUp(CommandLine command_line, const EnvironmentLookup& environment,
                                     std::string& error) {
  // The drives have to be in place first, because the drop file search below works through
  // start.files. From here on the command line is read from start, as the parameter has been moved
  // from.
  StartUp start{std::move(command_line), Files(ChooseDrives(environment)), {}, std::nullopt, {}, std::nullopt};
  if (const char* dump = environment ? environment(kScreenDumpVariable) : nullptr) start.screen_dump = dump;
  const std::vector<std::string>& arguments = start.command_line.arguments;
  std::optional<drop::DropFile> door32;
  // Only a door run reads a drop file: not the help screen, not the syntax screen.
  if (!arguments.empty() && !IsHelpArgument(arguments[0])) {
    // --dropfile wins over the BBS directory, which is the first argument.
    const std::string where = start.command_line.drop_file.value_or(arguments[0]);
    drop::DropFileSearch search = drop::FindDropFile(start.files, where, start.command_line.node);
    if (!search.refusal.empty()) {
      error = "quorva: " + search.refusal;
      return std::nullopt;
    }
    if (!search.not_found.empty()) {
      // Finding no drop file does not stop the door; the note is kept, and start-up continues.
      start.notes.push_back("quorva: " + search.not_found + "; the door ran as a local session");
    }
    // Copied, because the step below may move search.door32 away while ChooseLines still needs it.
    // A DOOR32.SYS that was not read properly supplies neither a socket nor a serial hint.
    if (search.door32 && search.door32->reading == drop::Reading::Read) door32 = search.door32;
    if (search.found) {
      // A chosen DOOR32.SYS is the one the search has read.
      start.drop_file = search.found->format == drop::Format::Door32 && search.door32
                            ? std::move(*search.door32)
                            : drop::ReadDropFile(search.found->format, search.found->path);
      start.drop_file->chosen = true;
    }
  }
  start.lines = ChooseLines(start.command_line, door32, environment);
  if (start.drop_file) {
    // COM1 is where a DOOR32.SYS session goes; any setting for it is a line given.
    start.drop_file->line_given = start.command_line.line.has_value() ||
                                  (environment && environment("DOOR_COM1") != nullptr);
  }
  return start;
}

// The text belongs to the process environment and a later change there can invalidate it; the
// callers in this file copy it into strings straight away.
const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

}  // namespace platform::host
