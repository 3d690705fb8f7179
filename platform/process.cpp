// The I/O error exit.
#include "platform/process.h"

#include <string>

#include "platform/services.h"

namespace platform {

void IoErrorExit(int error_number, std::string_view place) {
  std::string line = "Runtime error " + std::to_string(error_number) + " at ";
  line.append(place);
  line += '.';
  if (Console* console = Installed().console) {
    console->Write(line);
    console->WriteLineEnd();
  }
  throw ProcessEnded{error_number, line};
}

}  // namespace platform
