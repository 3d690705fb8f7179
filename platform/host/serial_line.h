// A line on a serial device.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "platform/host/line.h"

namespace platform::host {

// A serial device, opened here and set raw 8N1 at the speed the BBS left it,
// with modem control on: the carrier is the DCD line. A device without modem
// lines (a pty) reports its carrier through its hang-up.
class SerialLine : public Line {
 public:
  explicit SerialLine(std::string device) : device_(std::move(device)) {}
  ~SerialLine() override;
  std::string Describe() const override { return "serial " + device_; }
  bool CarrierPresent() override;
  // A driver may drop DCD without hanging the tty up.
  bool CarrierOnlyByAsking() const override { return IsOpen() && has_modem_lines_; }
  void Restore() override;

 protected:
  bool OpenDevice(std::string& error) override;

 private:
  std::string device_;
  int fd_ = -1;
  std::optional<termios> saved_;
  bool has_modem_lines_ = false;
};

}  // namespace platform::host
