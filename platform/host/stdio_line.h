// A line on the door's standard input and output.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "platform/host/line.h"

namespace platform::host {

// Raw bytes on the door's standard input and output. A terminal there is set raw
// while the door runs: a cooked one would hold the caller's answer to the
// cursor-position request back until Enter.
class StdioLine : public Line {
 public:
  StdioLine() = default;
  ~StdioLine() override;
  std::string Describe() const override { return "standard input/output"; }
  bool IsStdio() const override { return true; }
  void Restore() override;

 protected:
  bool OpenDevice(std::string& error) override;

 private:
  std::optional<termios> saved_input_;
  std::optional<termios> saved_output_;  // only when stdout is another terminal than stdin
};

// Sets a terminal raw (no echo, no line editing, no signals, no output
// processing, 8-bit, reads return what has arrived); returns the modes it had.
std::optional<termios> MakeRaw(int fd);

}  // namespace platform::host
