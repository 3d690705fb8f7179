// The table of line kinds, and the parsing of a line setting through it.
#include "platform/host/line_kinds.h"

#include <array>
#include <utility>

#include "platform/host/connect_line.h"
#include "platform/host/host_and_port.h"
#include "platform/host/line.h"
#include "platform/host/raw_line.h"
#include "platform/host/serial_line.h"
#include "platform/host/stdio_line.h"
#include "platform/host/telnet_line.h"

namespace platform::host {
namespace {

// Turns the text of a line setting into an unopened Line. MakeLine takes off the comma options,
// splits the rest at its first colon, looks the name up in kLineKinds and calls that row's parser,
// which checks the argument and the telnet options and builds the line. The encoding options are
// left to MakeLine, which applies them to the finished line. The same table feeds LineKindForms
// and LineKindsUsage, so a new row shows up in the parsing, the messages and the help together.
bool NoTelnetOptions(std::string_view kind, const LineOptions& options, std::string& error) {
  if (options.telnet || options.passive) {
    error = "\"" + std::string(kind) + "\" takes only the options \",utf8\" and \",cp437\"";
    return false;
  }
  return true;
}

std::unique_ptr<Line> ParseSocket(std::string_view argument, bool, const LineOptions& options, std::string& error) {
  const auto fd = ParseDescriptor(argument);
  if (!fd) {
    error = "\"socket:\" needs a descriptor number, e.g. socket:3";
    return nullptr;
  }
  // Only ",telnet" is refused, since it adds nothing here; ",passive" is handed on to the
  // TelnetLine.
  if (options.telnet) {
    error = "\"socket:\" is telnet already; its options are \",passive\", \",utf8\" and \",cp437\"";
    return nullptr;
  }
  return std::make_unique<TelnetLine>(*fd, options.passive);
}

std::unique_ptr<Line> ParseRaw(std::string_view argument, bool, const LineOptions& options, std::string& error) {
  const auto fd = ParseDescriptor(argument);
  if (!fd) {
    error = "\"raw:\" needs a descriptor number, e.g. raw:3";
    return nullptr;
  }
  if (!NoTelnetOptions("raw:", options, error)) return nullptr;
  return std::make_unique<RawLine>(*fd);
}

std::unique_ptr<Line> ParseStdio(std::string_view, bool has_argument, const LineOptions& options, std::string& error) {
  // Tests for the colon, not for text after it, so "stdio:" is refused as well although its
  // argument is empty.
  if (has_argument) {
    error = "\"stdio\" takes no argument";
    return nullptr;
  }
  if (!NoTelnetOptions("stdio", options, error)) return nullptr;
  return std::make_unique<StdioLine>();
}

std::unique_ptr<Line> ParseSerial(std::string_view argument, bool, const LineOptions& options, std::string& error) {
  // Only an empty name is caught here; a device that is missing or is no tty shows up later, in
  // SerialLine::OpenDevice.
  if (argument.empty()) {
    error = "\"serial:\" needs a device, e.g. serial:/dev/ttyS0";
    return nullptr;
  }
  if (!NoTelnetOptions("serial:", options, error)) return nullptr;
  // The argument is a view into the setting's text, so the line gets a string of its own.
  return std::make_unique<SerialLine>(std::string(argument));
}

std::unique_ptr<Line> ParseListen(std::string_view argument, bool, const LineOptions& options, std::string& error) {
  if (!NoTelnetOptions("listen:", options, error)) return nullptr;
  auto address = ParseHostAndPort(argument, "listen", "an address", error);
  if (!address) return nullptr;
  return std::make_unique<TelnetLine>(std::move(address->host), std::move(address->port));
}

std::unique_ptr<Line> ParseConnect(std::string_view argument, bool, const LineOptions& options, std::string& error) {
  // ",telnet" is accepted and passed to the ConnectLine, which is why NoTelnetOptions, refusing
  // both options, is not used.
  if (options.passive) {
    error = "\"connect:\" takes the options \",telnet\", \",utf8\" and \",cp437\"";
    return nullptr;
  }
  auto peer = ParseHostAndPort(argument, "connect", "a host", error);
  if (!peer) return nullptr;
  return std::make_unique<ConnectLine>(std::move(peer->host), std::move(peer->port), options.telnet);
}

// Row order is the order shown in messages and usage. Keep the count equal to the rows: a spare
// entry would have an empty name and a null parser, and an empty setting would match it and call
// that null pointer.
constexpr std::array<LineKind, 6> kLineKinds = {{
    {"socket", "socket:FD", "telnet on descriptor FD, a connection the BBS accepted", ParseSocket},
    {"raw", "raw:FD", "descriptor FD (a socket or a pty), bytes as they are", ParseRaw},
    {"stdio", "stdio", "the door's own standard input and output", ParseStdio},
    {"serial", "serial:DEVICE", "a serial device such as /dev/ttyS0 (carrier: DCD)", ParseSerial},
    {"listen", "listen:ADDR:PORT", "one telnet caller accepted on ADDR:PORT (numeric)",
     ParseListen},
    {"connect", "connect:HOST:PORT", "the door connects to a BBS listening on HOST:PORT", ParseConnect},
}};

}  // namespace

std::span<const LineKind> LineKinds() { return kLineKinds; }

std::string LineKindForms() {
  std::string forms;
  for (std::size_t i = 0; i < kLineKinds.size(); ++i) {
    // The last form is preceded by " or ": with six rows, i = 1 to 4 add ", " and i = 5 adds " or
    // ".
    if (i > 0) forms += i + 1 == kLineKinds.size() ? " or " : ", ";
    forms += kLineKinds[i].form;
  }
  return forms;
}

std::string LineKindsUsage() {
  std::string usage;
  for (const LineKind& kind : kLineKinds) {
    std::string form(kind.form);
    // Pads the form to a 19-character column, with at least two spaces before the help.
    // "connect:HOST:PORT" has 17 characters and just fits; a longer form would push its own help
    // text to the right.
    form.resize(std::max<std::size_t>(form.size() + 2, 19), ' ');
    usage += "  " + form + std::string(kind.help) + "\n";
  }
  usage +=
      "  Options after a comma: \",utf8\" (any kind) for a UTF-8 terminal, \",cp437\"\n"
      "  (any kind) for a code page 437 one; without either, a line where the door\n"
      "  speaks telnet itself asks the caller's terminal which it is;\n"
      "  \",telnet\" (connect) for a peer that speaks telnet; \",passive\" (socket)\n"
      "  when the BBS has negotiated telnet already: the door sends no options.\n";
  return usage;
}

// Options are read before the kind, so a bad option is reported first. For
// "connect:bbs:23,telnet,utf8" the loop sets telnet and utf8, the name is "connect", the argument
// is "bbs:23", and the line gets EnableUtf8 and no probe.
std::unique_ptr<Line> MakeLine(std::string_view setting, std::string& error) {
  std::string_view kind_and_argument = setting;
  LineOptions options;
  // The first comma ends the argument, so a device path containing a comma cannot be written.
  if (const auto comma = setting.find(','); comma != std::string_view::npos) {
    kind_and_argument = setting.substr(0, comma);
    std::string_view rest = setting.substr(comma + 1);
    while (true) {
      const auto next = rest.find(',');
      // Without a further comma, next is npos and the option is all that is left. A trailing
      // comma, as in "stdio,", yields an empty option, which is refused as unknown.
      const std::string_view option = rest.substr(0, next);
      bool* flag = option == "utf8"      ? &options.utf8
                   : option == "cp437"   ? &options.cp437
                   : option == "telnet"  ? &options.telnet
                   : option == "passive" ? &options.passive
                                         : nullptr;
      if (flag == nullptr || *flag) {
        error = (flag == nullptr ? "unknown option \"" : "option given twice \"") + std::string(option) +
                "\" (the options are \",utf8\", \",cp437\", \",telnet\" and \",passive\")";
        return nullptr;
      }
      *flag = true;
      if (next == std::string_view::npos) break;
      rest = rest.substr(next + 1);
    }
  }
  // Only the first colon splits, so "listen:ADDR:PORT" keeps "ADDR:PORT" as its argument for the
  // parser.
  const auto colon = kind_and_argument.find(':');
  const std::string_view name = kind_and_argument.substr(0, colon);
  const bool has_argument = colon != std::string_view::npos;
  const std::string_view argument = has_argument ? kind_and_argument.substr(colon + 1) : std::string_view{};
  for (const LineKind& kind : kLineKinds) {
    if (kind.name != name) continue;
    if (options.utf8 && options.cp437) {
      error = "\",utf8\" and \",cp437\" say opposite things; give one";
      return nullptr;
    }
    std::unique_ptr<Line> line = kind.parse(argument, has_argument, options, error);
    if (line && options.utf8) line->EnableUtf8();
    // Where the BBS stands between (stdio, raw, passive), it converts, or the
    // sysop says; only a terminal the door talks to directly is asked.
    if (line && !options.utf8 && !options.cp437 && line->NegotiatesTelnet()) line->EnableEncodingProbe();
    // May be null; the parser's reason is then already in error.
    return line;
  }
  error = "unknown line kind \"" + std::string(name) + "\"";
  return nullptr;
}

}  // namespace platform::host
