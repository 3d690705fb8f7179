// The host FOSSIL driver over the caller's lines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fossil.h"

namespace platform::host {

class Line;  // one caller's connection: telnet, raw descriptor, stdio, serial

// The FOSSIL driver of the host: port n-1 is the line that DOOR_COM<n> names
// (listen:ADDR:PORT, socket:FD, raw:FD, stdio, serial:DEVICE, each optionally
// followed by ",utf8"). A port with no setting has no driver, as under DOS
// without a FOSSIL. Transmitted bytes are buffered as a real driver does and
// leave in one write at a flush, a status or receive call, a delay, a full buffer
// and at exit.
class HostFossil : public Fossil {
 public:
  // Reads DOOR_COM1 ... DOOR_COM8 from the environment; nothing is opened yet.
  static std::unique_ptr<HostFossil> FromEnvironment();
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
  // One-line hints for the sysop (for example the setting a port lacks), printed
  // on stderr once the terminal is restored.
  std::vector<std::string> TakeNotes();
  // Puts every line's device back as it was found (raw tty modes and the like).
  void RestoreAll();

 private:
  HostFossil();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::host
