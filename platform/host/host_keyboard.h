// The host realisation of the keyboard service.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/host/terminal_keys.h"
#include "platform/host/wait_set.h"
#include "platform/keyboard.h"

namespace platform::host {

// The sysop's keyboard. On a terminal: raw mode (restored at the end) and the
// terminal's key sequences decoded into PC keys. On anything else (a pipe, a
// file): every byte is one key. Once such an input has ended and no caller's
// line is open, nobody is left who could press a key, so the keyboard presses
// CR itself: a wait that only the sysop could end (the syntax screen's tone, a
// local session's prompts) ends instead of lasting for ever. While a caller's
// line is open an ended input means no more keys: the caller's own keys count.
// Both ends of the program that DOS would take from the keyboard are here:
// Ctrl-C with break check on, and a hangup when no caller's line is open.
class HostKeyboard : public Keyboard {
 public:
  // Whether a caller's line is open; asked when a hangup signal has come.
  using LineOpen = std::function<bool()>;

  // Keys from fd; fd < 0: there is no keyboard (standard input is the caller's line).
  // Its input is watched in `waits`, which must outlive the keyboard.
  HostKeyboard(int fd, LineOpen caller_line_open, WaitSet& waits);
  ~HostKeyboard() override;
  HostKeyboard(const HostKeyboard&) = delete;
  HostKeyboard& operator=(const HostKeyboard&) = delete;

  // Standard input, unless it is the caller's line.
  static std::unique_ptr<HostKeyboard> ForStandardInput(bool stdin_is_callers_line,
                                                        LineOpen caller_line_open, WaitSet& waits);

  bool KeyPressed() override;
  // Waits on the input (never spins); 0 when the input has ended or there is none,
  // CR when it has ended with no caller's line open (see above).
  std::uint8_t ReadKey() override;
  // Right Shift never reads as held: a terminal does not report it.
  std::uint8_t ShiftState() override { return 0; }
  void SetBreakCheck(bool on) override { break_check_ = on; }

  bool IsTerminal() const { return terminal_; }
  bool InputEnded() const { return ended_; }
  // Puts the terminal's modes back as they were found; later calls do nothing.
  void Restore();

 private:
  // Reads what is there without waiting; resolves a lone ESC once it is old.
  void Pump();
  void ReadAvailable();
  // The ends of the process that a keyboard poll takes.
  void CheckEnds();
  bool KeyWaiting() const;
  std::uint8_t TakeKey();
  // The ended input stands for a sysop who is not there: see the class comment.
  bool PressesForTheSysop() const;

  int fd_;
  LineOpen caller_line_open_;
  WaitSet& waits_;
  bool terminal_ = false;
  bool modes_saved_ = false;
  termios saved_modes_{};
  bool ended_ = false;
  bool break_check_ = true;
  bool scan_next_ = false;         // the last key read was 0: a scan code comes next
  // A CR pressed for the absent sysop has been read and the keyboard not yet
  // found empty since: emptying loops (while a key is there, read it) then end.
  bool pressed_key_taken_ = false;
  std::int64_t last_byte_ms_ = 0;  // when the decoder last got a byte
  TerminalKeys decoder_;          // terminal input
  std::deque<std::uint8_t> raw_;  // non-terminal input, one key a byte
};

}  // namespace platform::host
