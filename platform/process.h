#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drop_file_search.h"

namespace platform {

// Thrown by the one exit path and caught only by main (and by tests): unwinding
// lets main do the final duties once, whatever ended the process.
struct ProcessEnded {
  int exit_code = 0;
  std::string message;  // for stderr once the sysop's terminal is restored; may be empty
};

[[noreturn]] inline void ExitProcess(int exit_code) { throw ProcessEnded{exit_code, {}}; }

// The I/O error exit: "Runtime error N at PLACE." on the local screen and on
// stderr, then the process ends with exit code N. PLACE names the operation and
// the file, e.g. "Reset(C:\RA\CONFIG.RA)".
[[noreturn]] void IoErrorExit(int error_number, std::string_view place);

// With checking on: a non-zero DOS error number takes the I/O error exit.
inline void Check(int error_number, std::string_view place) {
  if (error_number != 0) IoErrorExit(error_number, place);
}

class Process {
 public:
  virtual ~Process() = default;
  // The command line without the program name and without the host's options:
  // argument 1 is [0].
  virtual const std::vector<std::string>& Arguments() const = 0;
  // The drop file that start-up found; none: DORINFO1.DEF in the BBS directory.
  virtual std::optional<DropFileChoice> DropFile() const { return std::nullopt; }
};

}  // namespace platform
