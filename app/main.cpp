// main: installs the host back ends, runs the door, and does the final duties at every end.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/entry.h"
#include "app/options.h"
#include "platform/host/host_platform.h"
#include "platform/host/start_up.h"
#include "platform/process.h"

namespace {

// The refusal names what the sysop typed, which may hold control bytes.
int Refuse(const std::string& line) {
  std::fputs((platform::TerminalSafe(line) + "\n").c_str(), stderr);
  return platform::host::kStartUpRefused;
}

}  // namespace

int main(int argc, char** argv) {
  namespace host = platform::host;
  // Options and the drop file are settled before anything is opened or drawn.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The door's own options (app/options.h) are parsed with the host's.
  std::vector<host::ProgramOption> door_options;
  for (const app::Option& option : app::Options()) {
    door_options.push_back({option.name, option.takes_value, option.usage});
  }
  std::string error;
  std::optional<host::CommandLine> command_line = host::ParseCommandLine(arguments, error, door_options);
  if (!command_line) return Refuse(error);
  if (command_line->help) {
    std::fputs(host::UsageText(door_options).c_str(), stdout);
    return 0;
  }
  if (command_line->version) {
    std::fputs((std::string(host::kVersionText) + "\n").c_str(), stdout);
    return 0;
  }
  if (!app::ApplyOptions(command_line->program_options, error)) return Refuse(error);
  std::optional<host::StartUp> start = host::DecideStartUp(std::move(*command_line), host::ProcessEnvironment, error);
  if (!start) return Refuse(error);
  const std::vector<std::string>& door_arguments = start->command_line.arguments;
  if (!door_arguments.empty() && door_arguments[0] != "-?" && door_arguments[0] != "/?" && door_arguments[0] != "?" &&
      !app::CheckChosenKind(start->files, door_arguments[0], error)) {
    return Refuse(error);
  }

  host::HostPlatform platform_host(*start);
  try {
    app::Main(std::move(start->drop_file));
  } catch (const platform::ProcessEnded& ended) {
    return platform_host.Finish(ended);
  }
  return platform_host.Finish({0, {}});
}
