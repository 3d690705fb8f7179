// main: installs the host back ends, runs the door, and does the final duties at every end.
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry.h"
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
  std::string error;
  std::optional<host::CommandLine> command_line = host::ParseCommandLine(arguments, error);
  if (!command_line) return Refuse(error);
  if (command_line->help) {
    std::fputs(host::UsageText().c_str(), stdout);
    return 0;
  }
  if (command_line->version) {
    std::fputs((std::string(host::kVersionText) + "\n").c_str(), stdout);
    return 0;
  }
  std::optional<host::StartUp> start = host::DecideStartUp(std::move(*command_line), host::ProcessEnvironment, error);
  if (!start) return Refuse(error);

  host::HostPlatform platform_host(*start);
  try {
    app::Main();
  } catch (const platform::ProcessEnded& ended) {
    return platform_host.Finish(ended);
  }
  return platform_host.Finish({0, {}});
}
