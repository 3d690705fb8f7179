// The keyboard service: key waiting and reading, shift state, break check.
#pragma once

#include <cstdint>

namespace platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key is waiting; nothing is read.
  virtual bool KeyPressed() = 0;
  // Takes one key, waiting for one if none is there. A key without a character
  // reads as 0, and its scan code at the next read. Callers test KeyPressed first.
  virtual std::uint8_t ReadKey() = 0;
  // The extended shift state (bit 0 right Shift, bit 1 left Shift, ...).
  virtual std::uint8_t ShiftState() = 0;
  // On at start: Ctrl-Break then ends the program; off: it reads as key 3.
  virtual void SetBreakCheck(bool on) = 0;
};

}  // namespace platform
