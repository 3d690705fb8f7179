// The process: its one exit path, the I/O error exit and the command line.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_error.h"

namespace platform {

// Thrown by the one exit path and caught only by main (and by tests): unwinding
// lets main do the final duties once, whatever ended the process.
struct ProcessEnded {
  int exit_code = 0;
  std::string message;  // for stderr once the sysop's terminal is restored; may be empty
  std::string hint = {};  // for stderr right after the message: what the sysop can do; may be empty
};

[[noreturn]] inline void ExitProcess(int exit_code) { throw ProcessEnded{exit_code, {}}; }

// The I/O error exit: "Runtime error N at PLACE." on the local screen and on
// stderr, then the process ends with exit code N, the error's DOS number. PLACE names the operation and
// the file, e.g. "Reset(C:\RA\CONFIG.RA)"; its control characters are shown,
// not obeyed (ControlsShown). When the error is the last file operation's, stderr
// also gets its hint (FileFault::Hint): the host name, the reason, what to change.
[[noreturn]] void IoErrorExit(DosError error, std::string_view place);

// `bytes` with every control character (0-31, 127) in caret form, ESC as "^[":
// a sysop's text then cannot move the cursor, clear or retitle a terminal.
std::string ControlsShown(std::string_view bytes);
// `bytes` fit for a UTF-8 terminal or log: controls as ControlsShown does, whole
// UTF-8 characters kept except the C1 controls, every other byte as "\xNN".
std::string TerminalSafe(std::string_view bytes);

// With checking on: any DOS error but Ok takes the I/O error exit.
inline void Check(DosError error, std::string_view place) {
  if (error != DosError::Ok) IoErrorExit(error, place);
}

// The PLACE of the I/O error exit: the operation, then the file in parentheses.
inline std::string Place(std::string_view operation, std::string_view name) {
  std::string place(operation);
  place += '(';
  place += name;
  place += ')';
  return place;
}

class Process {
 public:
  virtual ~Process() = default;
  // The command line without the program name and without the host's options:
  // argument 1 is [0].
  virtual const std::vector<std::string>& Arguments() const = 0;

  // A line for the sysop, shown on stderr once the process has ended.
  void Note(std::string line) { notes_.push_back(std::move(line)); }
  // The notes so far, in order; empties the list.
  std::vector<std::string> TakeNotes() {
    std::vector<std::string> taken;
    taken.swap(notes_);
    return taken;
  }

 private:
  std::vector<std::string> notes_;
};

}  // namespace platform
