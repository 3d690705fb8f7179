// The PC screen drawn on the sysop's UTF-8 ANSI terminal.
#include "platform/host/terminal_console.h"

#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"

namespace platform::host {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendMove(std::string& out, int column, int row) {
  out += "\033[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

constexpr char kClear[] = "\033[0m\033[H\033[2J";
constexpr char kHideCursor[] = "\033[?25l";
constexpr char kShowCursor[] = "\033[?25h";
// Colours reset, cursor shown, then on the line below row 25.
constexpr char kFinal[] = "\033[0m\033[?25h\033[25;1H\r\n";

std::atomic<int> keyboard_fd{-1};
termios keyboard_modes{};
termios keyboard_raw_modes{};
std::atomic<bool> screen_lost{false};  // the terminal was another's meanwhile: draw it all again
std::atomic<int> screen_fd{-1};
std::atomic<int> sound_fd{-1};
std::atomic<bool> window_changed{false};

void OnWindowChange(int) { window_changed.store(true); }

void OnFatalSignal(int signal_number) {
  if (const int fd = keyboard_fd.load(); fd >= 0) ::tcsetattr(fd, TCSANOW, &keyboard_modes);
  if (const int fd = sound_fd.load(); fd >= 0) ::ioctl(fd, KIOCSOUND, 0);
  if (const int fd = screen_fd.load(); fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kFinal, sizeof kFinal - 1);
  }
  // The handler was reset on entry: the signal now does what it would have done.
  ::raise(signal_number);
}

// Ctrl-Z from the shell, or a stop the BBS sends: the sysop's terminal is put
// back as it was found, and only then does the process stop.
void OnStopSignal(int) {
  const int saved_errno = errno;
  if (const int fd = keyboard_fd.load(); fd >= 0) ::tcsetattr(fd, TCSANOW, &keyboard_modes);
  if (const int fd = sound_fd.load(); fd >= 0) ::ioctl(fd, KIOCSOUND, 0);
  if (const int fd = screen_fd.load(); fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kFinal, sizeof kFinal - 1);
  }
  // The handler was reset on entry, so this stops the process here; it goes on
  // from here after SIGCONT, and the next stop must find the handler again.
  ::raise(SIGTSTP);
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigaction(SIGTSTP, &stop, nullptr);
  errno = saved_errno;
}

// Back in the foreground (fg): the shell has had the terminal in its own modes
// and drawn on it, so the keys go raw again and the screen is drawn anew.
void OnContinueSignal(int) {
  const int saved_errno = errno;
  if (const int fd = keyboard_fd.load(); fd >= 0) ::tcsetattr(fd, TCSANOW, &keyboard_raw_modes);
  screen_lost.store(true);
  errno = saved_errno;
}

// Writes everything, resuming after interruptions and waiting out a full
// non-blocking descriptor. False when the terminal is gone.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      if (::poll(&wait, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::optional<TerminalSize> AskSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace

std::string ScreenDrawer::AttributeSgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string out = "\033[0;";
  AppendNumber(out, foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiColour[background]);
  if ((attribute & 0x80) != 0) out += ";5";
  out += 'm';
  return out;
}

std::string ScreenDrawer::TooSmallMessage(TerminalSize size) {
  return "Quorva needs a terminal of at least 80x24; this one is " + std::to_string(size.columns) +
         "x" + std::to_string(size.rows) + ". Enlarge it to see the door's screen.";
}

std::string ScreenDrawer::FinalBytes(std::uint8_t cursor_row) {
  return "\033[0m\033[?25h\033[" + std::to_string(cursor_row) + ";1H\r\n";
}

std::string ScreenDrawer::ClearBytes(TerminalSize size) {
  std::string out;
  if (!ever_cleared_) {
    // What the sysop's terminal showed before scrolls into its history rather
    // than being erased.
    AppendMove(out, 1, size.rows);
    out.append(static_cast<std::size_t>(size.rows), '\n');
    ever_cleared_ = true;
  }
  out += kClear;
  return out;
}

void ScreenDrawer::Invalidate() {
  valid_ = false;
  cursor_column_ = cursor_row_ = 0;
  attribute_ = -1;
  cursor_visible_ = -1;
}

int ScreenDrawer::TerminalRow(int screen_row) const {
  if (!short_view_) return screen_row;
  if (screen_row == kScreenRows) return kLeastRows;
  if (screen_row < band_top_ || screen_row > band_top_ + kLeastRows - 2) return 0;
  return screen_row - band_top_ + 1;
}

std::string ScreenDrawer::Redraw(const Console& console, TerminalSize size) {
  std::string out;
  if (size.columns < kScreenColumns || size.rows < kLeastRows) {
    if (too_small_ && size.columns == message_size_.columns && size.rows == message_size_.rows) {
      return out;
    }
    Invalidate();
    too_small_ = true;
    message_size_ = size;
    out = ClearBytes(size);
    out += TooSmallMessage(size);
    return out;
  }
  if (too_small_) {
    too_small_ = false;
    Invalidate();
  }
  // On 24 rows the band follows the cursor; any change of view moves every
  // row, so the terminal is drawn anew.
  const bool short_view = size.rows < kScreenRows;
  const int cursor_screen_row = console.ScreenCursorRow();
  const int band_top = short_view && cursor_screen_row == kScreenRows - 1 ? 2 : 1;
  if (short_view != short_view_ || band_top != band_top_) {
    short_view_ = short_view;
    band_top_ = band_top;
    Invalidate();
  }

  std::string cells;
  if (!valid_) {
    cells = ClearBytes(size);
    attribute_ = -1;
    cursor_column_ = cursor_row_ = 0;
  }
  const auto& memory = console.ScreenMemory();
  constexpr std::size_t kRowBytes = 2u * kScreenColumns;
  for (int screen_row = 1; screen_row <= kScreenRows; ++screen_row) {
    const int row = TerminalRow(screen_row);
    if (row == 0) continue;
    // Most redraws change a cell or two: a whole row is compared at once, and
    // only a changed row is gone through cell by cell.
    const std::size_t row_start = kRowBytes * static_cast<std::size_t>(screen_row - 1);
    if (valid_ && std::memcmp(&drawn_[row_start], &memory[row_start], kRowBytes) == 0) continue;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t cell = 2u * static_cast<std::size_t>((screen_row - 1) * kScreenColumns + column - 1);
      if (valid_ && drawn_[cell] == memory[cell] && drawn_[cell + 1] == memory[cell + 1]) continue;
      if (cursor_column_ != column || cursor_row_ != row) AppendMove(cells, column, row);
      if (attribute_ != memory[cell + 1]) {
        cells += AttributeSgr(memory[cell + 1]);
        attribute_ = memory[cell + 1];
      }
      AppendUtf8(cells, Cp437ToUnicode(memory[cell]));
      // After the last column the terminal waits to wrap; its position is not ours.
      cursor_column_ = column < kScreenColumns ? column + 1 : 0;
      cursor_row_ = column < kScreenColumns ? row : 0;
    }
  }
  drawn_ = memory;
  valid_ = true;

  if (!cells.empty()) {
    // Hidden while cells change, so the cursor does not flicker across the screen.
    if (cursor_visible_ != 0) out += kHideCursor;
    cursor_visible_ = 0;
    out += cells;
  }
  const int column = console.ScreenCursorColumn();
  const int row = TerminalRow(cursor_screen_row);
  if (cursor_column_ != column || cursor_row_ != row) {
    AppendMove(out, column, row);
    cursor_column_ = column;
    cursor_row_ = row;
  }
  const int visible = console.CursorHidden() ? 0 : 1;
  if (cursor_visible_ != visible) {
    out += visible != 0 ? kShowCursor : kHideCursor;
    cursor_visible_ = visible;
  }
  return out;
}

TerminalConsole::TerminalConsole(int out_fd, SizeSource size)
    : out_fd_(out_fd), size_source_(std::move(size)) {
  if (!size_source_) {
    size_source_ = [fd = out_fd_] { return AskSize(fd); };
  }
}

TerminalConsole::~TerminalConsole() {
  if (Drawing() && screen_fd.load() == out_fd_) ForgetScreen();
}

std::unique_ptr<TerminalConsole> TerminalConsole::ForStandardOutput(bool stdout_is_callers_line) {
  const bool draw = !stdout_is_callers_line && ::isatty(STDOUT_FILENO) == 1;
  auto console = std::make_unique<TerminalConsole>(draw ? STDOUT_FILENO : -1);
  if (draw) RememberScreen(STDOUT_FILENO);
  return console;
}

void TerminalConsole::Redraw() {
  if (!Drawing()) return;
  if (window_changed.exchange(false)) size_known_ = false;
  if (screen_lost.exchange(false)) {
    size_known_ = false;
    drawer_.Invalidate();
  }
  if (!size_known_) {
    size_ = size_source_().value_or(TerminalSize{kScreenColumns, kScreenRows});
    size_known_ = true;
  }
  Send(drawer_.Redraw(*this, size_));
}

void TerminalConsole::RestoreTerminal() {
  if (!Drawing()) return;
  const int row = drawer_.TerminalRow(ScreenCursorRow());
  Send(drawer_.ShowsScreen() && row > 0 ? ScreenDrawer::FinalBytes(static_cast<std::uint8_t>(row))
                                        : std::string(kFinal));
  if (screen_fd.load() == out_fd_) ForgetScreen();
  out_fd_ = -1;
}

void TerminalConsole::Bell() {
  if (Drawing() && drawer_.ShowsScreen()) Send("\a");
}

void TerminalConsole::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  if (!WriteAll(out_fd_, bytes.data(), bytes.size())) {
    // The sysop's terminal is gone; the door carries on without a mirror.
    if (screen_fd.load() == out_fd_) ForgetScreen();
    out_fd_ = -1;
  }
}

TerminalSignalHandlers TerminalHandlers() {
  return {OnFatalSignal, OnWindowChange, OnStopSignal, OnContinueSignal};
}

void ForgetTerminalSignalNews() {
  window_changed.store(false);
  screen_lost.store(false);
}

void RememberKeyboardModes(int fd, const termios& modes, const termios& raw_modes) {
  keyboard_fd.store(-1);  // never half-written while a handler might read it
  keyboard_modes = modes;
  keyboard_raw_modes = raw_modes;
  keyboard_fd.store(fd);
}

void ForgetKeyboardModes() { keyboard_fd.store(-1); }
void RememberScreen(int fd) { screen_fd.store(fd); }
void ForgetScreen() { screen_fd.store(-1); }
void RememberSoundDevice(int fd) { sound_fd.store(fd); }
void ForgetSoundDevice() { sound_fd.store(-1); }

}  // namespace platform::host
