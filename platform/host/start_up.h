// Start-up on the host: the command line's options, and the settings decided once from them, the environment and the drop file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drop/drop_file.h"
#include "platform/files.h"
#include "platform/host/host_fossil.h"

namespace platform::host {

inline constexpr std::string_view kVersionText = "quorva 1.0";
// A command line or a drop-file choice the door will not start with: EX_USAGE
// of sysexits.h, a number none of the door's own runtime errors uses (those
// take the DOS error's number, 2 for a file not found).
inline constexpr int kStartUpRefused = 64;

// An option the program above the host adds: the host parses it as its own
// and hands its value back unread.
struct ProgramOption {
  std::string name;          // "--bbs"
  bool takes_value = false;  // "--name=VALUE" or "--name VALUE"; else a bare "--name"
  std::string usage;         // its lines of UsageText, each ending in '\n'
};

// The command line with the host's options taken out. Options are GNU style
// ("--name=VALUE" or "--name VALUE") anywhere after the program name; "--"
// ends them. Everything else, "-ALIAS" and "-?" included, stays an argument.
struct CommandLine {
  std::vector<std::string> arguments;
  std::optional<std::string> drop_file;  // --dropfile: a file, or a directory holding one
  std::optional<std::string> line;       // --line: the caller's line, checked against the line kinds
  std::shared_ptr<Line> line_made;       // --line's line as the check made it, unopened
  std::optional<int> node;               // --node
  bool help = false;
  bool version = false;
  // The program's options in the order given: name and value (empty for a bare one).
  std::vector<std::pair<std::string, std::string>> program_options;
};

// Null, with one line naming the option and what it accepts, for an unknown
// option or a malformed value. `program_options` are accepted beside the host's.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error,
                                            std::span<const ProgramOption> program_options = {});

// The host's usage: arguments, options (the program's among them), environment and every line kind.
std::string UsageText(std::span<const ProgramOption> program_options = {});

// A variable of the environment, or null.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Each port's line, first found first: --line (one line, whichever port the
// session opens); DOOR_COM<n>; for COM1, where a DOOR32.SYS session goes, its
// telnet socket (negotiated by the BBS, so passive). Each setting is made and
// checked once, here: a handed-down descriptor must be open and of its kind's
// type now, before the door opens any of its own.
// `door32`: a DOOR32.SYS read whole, the one chosen or one beside it.
LineSettings ChooseLines(const CommandLine& command_line, const std::optional<drop::DropFile>& door32,
                         const EnvironmentLookup& environment);

// The host directory of each drive letter DOOR_DRIVE_A ... DOOR_DRIVE_Z names
// (unset or empty: none).
std::map<char, std::string> ChooseDrives(const EnvironmentLookup& environment);

struct StartUp {
  CommandLine command_line;
  Files files;
  LineSettings lines;
  // The drop file chosen, read once; none: nothing found, and the door looks
  // for DORINFO1.DEF in the BBS directory as a door without options does.
  std::optional<drop::DropFile> drop_file;
  std::vector<std::string> notes;  // for stderr at the end
  // DOOR_SCREEN_DUMP as found, even empty: set, the status line's clocks count
  // as seen; non-empty, the screen image is written there at the end.
  std::optional<std::string> screen_dump;
};

// Everything decided before the door opens anything, and the only reading of
// the environment: the drives, the lines, the screen dump. Null, with the
// reason in `error`, when the drop file cannot be chosen.
std::optional<StartUp> DecideStartUp(CommandLine command_line, const EnvironmentLookup& environment,
                                     std::string& error);

// The process's own environment.
const char* ProcessEnvironment(const char* name);

}  // namespace platform::host
