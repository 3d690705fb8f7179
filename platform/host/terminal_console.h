// The console as drawn on the sysop's terminal.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"

namespace platform::host {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// Turns the PC screen into the bytes a UTF-8, 16-colour ANSI terminal needs,
// remembering what it drew so that each redraw sends only the cells that
// changed. The screen sits in the terminal's top-left 80x25 cells; nothing is
// sent for a redraw with no change. A terminal of 24 rows (the usual default
// window) shows row 25, the status line, on its last row and above it 23 of
// rows 1-24: rows 1-23, or rows 2-24 while the cursor is on row 24.
class ScreenDrawer {
 public:
  // The smallest terminal that shows the screen.
  static constexpr int kLeastRows = kScreenRows - 1;

  // The bytes that bring the terminal from what was last drawn to the console's
  // screen, cursor position and visibility. A terminal smaller than 80x24 gets
  // the too-small message instead (once per size), and the full screen again
  // once it is big enough.
  std::string Redraw(const Console& console, TerminalSize size);
  // The terminal row (1-based) that shows screen row `screen_row` in the last
  // redraw; 0 for a row it does not show.
  int TerminalRow(int screen_row) const;
  // The terminal's contents are unknown: the next redraw clears and draws all.
  void Invalidate();
  // Whether the last redraw drew the screen (not the too-small message).
  bool ShowsScreen() const { return !too_small_; }

  // What a terminal needs at the end: colours reset, the cursor shown and put
  // at the start of the line below the door's cursor, as a DOS prompt would
  // follow a program; the screen scrolls only when that cursor is on the last
  // row, so the last screen stays readable.
  static std::string FinalBytes(std::uint8_t cursor_row);
  static std::string TooSmallMessage(TerminalSize size);
  // SGR for a PC attribute: foreground 0-15, background 0-7, bit 7 blink.
  static std::string AttributeSgr(std::uint8_t attribute);

 private:
  std::string ClearBytes(TerminalSize size);

  std::array<std::uint8_t, kScreenBytes> drawn_{};
  bool valid_ = false;          // drawn_ is what the terminal shows
  int cursor_column_ = 0;       // where the terminal's cursor is; 0: not known
  int cursor_row_ = 0;
  int attribute_ = -1;          // the terminal's current SGR as a PC attribute; -1: not known
  int cursor_visible_ = -1;     // 1 shown, 0 hidden, -1 not known
  bool too_small_ = false;
  bool ever_cleared_ = false;
  // The view the terminal shows: all 25 rows, or (on 24 rows) screen rows
  // band_top_ to band_top_ + 22 and then row 25.
  bool short_view_ = false;
  int band_top_ = 1;
  TerminalSize message_size_{};  // the size the too-small message was shown for
};

// The PC console, mirrored on the sysop's terminal when there is one. Output
// only changes screen memory; the terminal is brought up to date at Redraw,
// which the host runs before every delay and idle wait and at the end.
class TerminalConsole : public Console {
 public:
  using SizeSource = std::function<std::optional<TerminalSize>()>;

  // Draws on out_fd (out_fd < 0: draws nothing). `size` tells the terminal's
  // size; without one it is asked of out_fd, and taken as 80x25 when that fails.
  explicit TerminalConsole(int out_fd = -1, SizeSource size = {});
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Draws on standard output when it is a terminal and not the caller's line.
  static std::unique_ptr<TerminalConsole> ForStandardOutput(bool stdout_is_callers_line);

  bool Drawing() const { return out_fd_ >= 0; }
  // Sends what changed since the last redraw, in one write.
  void Redraw();
  // The size is asked again at the next redraw (SIGWINCH does the same).
  void TerminalResized() { size_known_ = false; }
  // Leaves the terminal usable and the last screen visible; drawing stops.
  void RestoreTerminal();

 protected:
  void Bell() override;

 private:
  void Send(const std::string& bytes);

  int out_fd_;
  SizeSource size_source_;
  TerminalSize size_{kScreenColumns, kScreenRows};
  bool size_known_ = false;
  ScreenDrawer drawer_;
};

// What a fatal signal (SIGINT, SIGSEGV and every other of FatalSignals()) puts
// back before the process dies by it: the keyboard's terminal modes, the
// screen's colours and cursor, the speaker. SIGTSTP puts back the same before
// the process stops; SIGCONT sets the keyboard's raw modes again and has the
// next Redraw draw the whole screen. Only async-signal-safe calls run there, so
// the back ends tell it up front what to restore. HostSignals installs them:
// fatal and stop with SA_RESETHAND | SA_NODEFER, resume with SA_RESTART.
struct TerminalSignalHandlers {
  void (*fatal)(int);
  void (*window_change)(int);
  void (*stop)(int);
  void (*resume)(int);
};
TerminalSignalHandlers TerminalHandlers();
// Drops a resize or a return to the foreground not yet seen by a Redraw, so
// that the news of one HostSignals's life never reaches the next.
void ForgetTerminalSignalNews();
// `modes` as found, `raw_modes` as the door runs the keyboard.
void RememberKeyboardModes(int fd, const termios& modes, const termios& raw_modes);
void ForgetKeyboardModes();
void RememberScreen(int fd);
void ForgetScreen();
void RememberSoundDevice(int fd);
void ForgetSoundDevice();

}  // namespace platform::host
