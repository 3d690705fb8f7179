// The host FOSSIL driver over the caller's lines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fossil.h"
#include "platform/host/wait_set.h"

namespace platform::host {

class Line;  // one caller's connection: telnet, raw descriptor, stdio, serial, connection out

inline constexpr std::size_t kFossilPortCount = 8;  // COM1 ... COM8
// The exit code of a door whose caller's line could not be opened at all
// (EX_UNAVAILABLE of sysexits.h): the BBS must not read it as a session that ran.
inline constexpr int kCallerLineUnusable = 69;

// One port's line as start-up chose it: a setting of the line kinds' table and
// where it came from ("--line", "DOOR_COM2", "DOOR32.SYS"). Start-up makes the
// line once, unopened, and checks what it was handed; ports that share a
// setting share its line. No line: `problem` says why, in one line.
struct LineSetting {
  std::string value;
  std::string source;
  std::shared_ptr<Line> line;
  std::string problem;
};

struct LineSettings {
  std::array<std::optional<LineSetting>, kFossilPortCount> ports;
  // Added to the sysop's note when the kit opens a port that has no line.
  std::string unset_hint;
};

// The FOSSIL driver of the host: port n-1 is the line its settings name for
// COMn. A port with no setting has no driver, as under DOS without a FOSSIL.
// Transmitted bytes are buffered as a real driver does and leave in one write
// before the door next waits (a delay, an idle wait), at a status or receive
// call, at a full buffer (a page fits) and at exit: a flush asks no more than
// that, since nothing the caller sees can happen before the next of these.
class HostFossil : public Fossil {
 public:
  // Takes the lines of the settings (making, unopened, any a setting lacks); a
  // setting with a problem leaves its port without a driver, and the problem is
  // the sysop's note once the kit asks for that port. Open lines are watched in
  // `waits`, which must outlive the driver.
  static std::unique_ptr<HostFossil> WithSettings(const LineSettings& settings, WaitSet& waits);
  ~HostFossil() override;

  std::uint16_t Transmit(std::uint16_t port, std::uint8_t character) override;
  std::uint8_t Receive(std::uint16_t port) override;
  std::uint16_t Status(std::uint16_t port) override;
  std::uint16_t Initialise(std::uint16_t port) override;
  void Deinitialise(std::uint16_t port) override;
  void FlushOutput(std::uint16_t port) override;
  void PurgeInput(std::uint16_t port) override;
  FossilInfo DriverInfo(std::uint16_t port) override;

  // Sends whatever is buffered on every port (before sleeps and at exit).
  void FlushAll();
  // True when some port's line is the door's standard input/output: the local
  // screen must then not be drawn on stdout, nor keys read from stdin.
  bool UsesStdio() const;
  // True while some open line shows a lost carrier only when asked: an idle
  // wait must then come back to ask.
  bool AsksForCarrier() const;
  // One-line hints for the sysop (for example the setting a port lacks), printed
  // on stderr once the terminal is restored.
  std::vector<std::string> TakeNotes();
  // Puts every line's device back as it was found (raw tty modes and the like).
  void RestoreAll();

 private:
  explicit HostFossil(WaitSet& waits);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::host
