// Fuzzes the caller's line a DOOR32.SYS names: any file read, its socket handle
// made into COM1's line and checked, with a socket, a file and a pipe open.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "drop/drop_file.h"
#include "platform/host/line.h"
#include "platform/host/start_up.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/loopback.h"

namespace {

// Descriptors a BBS might have left open, or not: made once, for every run.
struct OpenDescriptors {
  OpenDescriptors() {
    fuzz_support::Require(sockets.door.IsOpen(), "a socket pair opens");
    int ends[2];
    fuzz_support::Require(::pipe2(ends, O_CLOEXEC) == 0, "a pipe opens");
    pipe_read = ends[0];
    pipe_write = ends[1];
    file = ::open((fuzz_support::ScratchDirectory() / "kept").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    fuzz_support::Require(file >= 0, "a file opens");
  }
  testing_support::SocketPair sockets = testing_support::LocalPair();
  int pipe_read = -1, pipe_write = -1, file = -1;
};

bool IsConnectedSocket(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  int listening = 0;
  socklen_t size = sizeof listening;
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening == 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const OpenDescriptors open;
  const fuzz_support::ScratchRun scratch;
  fuzz_support::WriteFile("DOOR32.SYS", std::string(reinterpret_cast<const char*>(bytes), size));
  drop::DropFile values = drop::ReadDropFile(drop::Format::Door32, "DOOR32.SYS");
  if (values.reading != drop::Reading::Read) return 0;
  // Whatever line 1 says, the handle is looked at as a telnet socket's.
  values.Comm = drop::kTelnet;

  const platform::host::LineSettings settings = platform::host::ChooseLines({}, values, nullptr);
  fuzz_support::Require(settings.ports[0].has_value(), "a telnet DOOR32.SYS gives COM1 a setting");
  for (std::size_t port = 1; port < settings.ports.size(); ++port) {
    fuzz_support::Require(!settings.ports[port].has_value(), "only COM1, where its session goes");
  }
  const platform::host::LineSetting& setting = *settings.ports[0];
  fuzz_support::Require(setting.line == nullptr || setting.problem.empty(), "a line or a problem, not both");
  if (!setting.line) {
    fuzz_support::Require(!setting.problem.empty(), "an unusable handle is said");
    fuzz_support::Require(setting.problem.find('\n') == std::string::npos, "in one line");
    fuzz_support::Require(setting.problem.find("DOOR32.SYS") != std::string::npos, "naming the file");
    return 0;
  }
  // Taken: the handle is the number of a connected socket, written as digits.
  const std::string_view handle = Trimmed(values.CommHandleText.View());
  const std::optional<int> fd = platform::host::ParseDescriptor(handle);
  fuzz_support::Require(fd.has_value(), "only a descriptor number is taken");
  fuzz_support::Require(IsConnectedSocket(*fd), "only a connected socket is taken");
  fuzz_support::Require(*fd != open.file && *fd != open.pipe_read && *fd != open.pipe_write,
                        "never a file or a pipe");
  return 0;
}
