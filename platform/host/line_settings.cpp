// Making a setting's line once, and the wording of every problem a caller's line has.
#include "platform/host/line_settings.h"

#include <utility>

#include "platform/host/line.h"
#include "platform/host/line_kinds.h"

namespace platform::host {

// Makes a setting into a checked line and words the messages about lines that cannot be used.
// MakeLineSetting takes the line it is given or asks MakeLine for one, then has it check what it
// inherited; a failure of either leaves its reason in why, which UnusableLineSetting builds into
// the problem text. A setting therefore ends with a line or with a problem, not with both. The
// other functions only build text, and their port numbers count from zero.
LineSetting MakeLineSetting(std::string value, std::string source, std::shared_ptr<Line> made) {
  LineSetting setting{std::move(value), std::move(source), std::move(made), {}};
  std::string why;
  if (!setting.line) setting.line = MakeLine(setting.value, why);
  if (!setting.line || !setting.line->CheckInherited(why)) {
    // Lets go of this setting's share only; a line passed in as made lives on while its caller
    // holds it.
    setting.line.reset();
    setting.problem = UnusableLineSetting(setting.source, setting.value, why);
  }
  return setting;
}

std::string PortName(std::size_t port) { return "COM" + std::to_string(port + 1); }

std::string UnusableLineSetting(std::string_view source, std::string_view value, std::string_view why) {
  // An option is shown as it is typed; a variable's value in quotes, since it may be empty.
  const std::string given = source.starts_with("--") ? std::string(source) + "=" + std::string(value)
                                                     : std::string(source) + "=\"" + std::string(value) + "\"";
  return "quorva: " + given + " is not usable: " + std::string(why) + "; the lines are " + LineKindForms() +
         ", optionally with \",utf8\" or \",cp437\"";
}

std::string UnusableDoor32Handle(std::string_view handle, std::string_view why) {
  return "quorva: DOOR32.SYS's socket handle \"" + std::string(handle) + "\" (line 2) is not usable: " +
         std::string(why) +
         "; a BBS that runs the door on standard I/O writes a handle the door was not given: "
         "then give --line=stdio";
}

std::string SerialHandleHint(std::int32_t handle) {
  return "DOOR32.SYS names serial handle " + std::to_string(handle) + ", which is no device: give --line=serial:DEVICE";
}

// For port 1 and no hint the text starts "quorva: no caller line for COM2: give --line=SPEC or set
// DOOR_COM2=SPEC".
std::string NoLineForPort(std::size_t port, std::string_view hint) {
  const std::string before = hint.empty() ? std::string() : std::string(hint) + "; ";
  return "quorva: no caller line for " + PortName(port) + ": " + before + "give --line=SPEC or set DOOR_" +
         PortName(port) + "=SPEC, SPEC being " + LineKindForms();
}

std::string NoSuchPort(std::size_t port) {
  return "quorva: no caller line for " + PortName(port) + ": only COM1 to COM" + std::to_string(kFossilPortCount) +
         " can be set (DOOR_COM1 ... DOOR_COM" + std::to_string(kFossilPortCount) + ")";
}

std::string LineNotOpened(std::size_t port, std::string_view why) {
  return "quorva: no caller line for " + PortName(port) + ": " + std::string(why);
}

}  // namespace platform::host
