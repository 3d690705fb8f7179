// Tests of drawing the screen on the sysop's terminal.
#include "platform/host/terminal_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <optional>
#include <string>

#include "platform/host/host_keyboard.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_state.h"
#include "tests/support/test_terminal.h"

namespace platform::host {
namespace {

// A pipe in place of the sysop's terminal; the test reads what was drawn.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WriteEnd() const { return fds_[1]; }
  std::string Drain() {
    std::string all;
    char buffer[8192];
    for (;;) {
      const ssize_t count = ::read(fds_[0], buffer, sizeof buffer);
      if (count <= 0) break;
      all.append(buffer, static_cast<std::size_t>(count));
    }
    return all;
  }

 private:
  int fds_[2] = {-1, -1};
};

class TerminalConsoleTest : public ::testing::Test {
 protected:
  TerminalConsoleTest() : console_(pipe_.WriteEnd(), [this] { return size_; }) {}

  // Draws the whole screen once and forgets those bytes.
  void DrawFirst() {
    console_.Redraw();
    pipe_.Drain();
  }

  Pipe pipe_;
  TerminalSize size_{80, 25};
  TerminalConsole console_;
};

TEST_F(TerminalConsoleTest, FirstRedrawClearsAndDrawsEveryCell) {
  console_.Write("Hello");
  console_.Redraw();
  const std::string drawn = pipe_.Drain();
  // The terminal's old contents scroll away into its history, then it is cleared.
  EXPECT_EQ(drawn.rfind("\033[?25l\033[25;1H" + std::string(25, '\n') + "\033[0m\033[H\033[2J", 0), 0u)
      << drawn;
  EXPECT_NE(drawn.find("\033[1;1H\033[0;37;40mHello "), std::string::npos);
  // 2000 cells: "Hello" and 1995 spaces, each sent once.
  EXPECT_EQ(static_cast<std::size_t>(std::count(drawn.begin(), drawn.end(), ' ')), 1995u);
  EXPECT_EQ(drawn.substr(drawn.size() - 12), "\033[1;6H\033[?25h");
}

TEST_F(TerminalConsoleTest, SmallChangeSendsOnlyThatCell) {
  DrawFirst();
  console_.PlaceCursor(5, 3);
  console_.SetAttribute(0x1E);  // yellow on blue
  console_.Write("A");
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "\033[?25l\033[3;5H\033[0;93;44mA\033[?25h");
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "") << "a redraw without a change writes nothing";
}

TEST_F(TerminalConsoleTest, GlyphsColoursAndBlinkOfAChange) {
  DrawFirst();
  console_.PlaceCursor(1, 25);
  console_.SetAttribute(0x9A);  // blinking light green on blue
  console_.Write("\xc4\x01");   // box line, smiley
  console_.PlaceCursor(10, 1);
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(),
            "\033[?25l\033[25;1H\033[0;92;44;5m\xe2\x94\x80\xe2\x98\xba\033[1;10H\033[?25h");
}

TEST_F(TerminalConsoleTest, CursorMovesAndHidesWithoutRedrawingCells) {
  DrawFirst();
  console_.PlaceCursor(40, 12);
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "\033[12;40H");
  console_.SetCursorShape(0x20, 0);
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "\033[?25l");
  console_.SetCursorShape(6, 7);
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "\033[?25h");
}

TEST_F(TerminalConsoleTest, ScrolledWindowRedrawsTheMovedCellsOnly) {
  console_.SetWindow(1, 1, 80, 24);
  console_.Write("top\r\n");
  DrawFirst();
  console_.PlaceCursor(1, 24);
  console_.Write("\n");  // scrolls "top" away
  console_.Redraw();
  // Row 1 loses "top" (the colour is unchanged); row 25 is outside the window.
  EXPECT_EQ(pipe_.Drain(), "\033[?25l\033[1;1H   \033[24;1H\033[?25h");
}

TEST(ScreenDrawerTest, PcColoursBecomeAnsiColours) {
  struct Case {
    const char* what;
    std::uint8_t attribute;
    const char* sgr;
  };
  const Case kCases[] = {
      {"light grey on black", 0x07, "\033[0;37;40m"},
      {"blue on black", 0x01, "\033[0;34;40m"},
      {"cyan on red", 0x43, "\033[0;36;41m"},
      {"brown on magenta", 0x56, "\033[0;33;45m"},
      {"dark grey on green", 0x28, "\033[0;90;42m"},
      {"light red on cyan", 0x3C, "\033[0;91;46m"},
      {"light blue on brown", 0x69, "\033[0;94;43m"},
      {"white on light grey, blinking", 0xFF, "\033[0;97;47;5m"},
      {"black on black, blinking", 0x80, "\033[0;30;40;5m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScreenDrawer::AttributeSgr(c.attribute), c.sgr);
  }
}

TEST_F(TerminalConsoleTest, TooSmallTerminalGetsAMessageUntilEnlarged) {
  size_ = {60, 20};
  console_.Write("door screen");
  console_.Redraw();
  const std::string message = pipe_.Drain();
  EXPECT_NE(message.find("Quorva needs a terminal of at least 80x24; this one is 60x20."),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("door screen"), std::string::npos);
  console_.Write(" goes on");
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "") << "the message is not repeated for the same size";

  size_ = {100, 40};
  console_.TerminalResized();
  console_.Redraw();
  const std::string screen = pipe_.Drain();
  EXPECT_NE(screen.find("\033[2J"), std::string::npos);
  EXPECT_NE(screen.find("door screen goes on"), std::string::npos) << screen;
}

TEST_F(TerminalConsoleTest, OneColumnOrOneRowTooFewGetsTheMessage) {
  for (const TerminalSize size : {TerminalSize{79, 25}, TerminalSize{80, 23}, TerminalSize{79, 24}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    size_ = size;
    console_.TerminalResized();
    console_.Redraw();
    EXPECT_NE(pipe_.Drain().find("needs a terminal of at least 80x24"), std::string::npos);
  }
}

// A pty of the sysop's window size; the test plays the terminal on its master
// end, a fresh one after each resize, since the redraw that follows one must
// draw everything.
class TerminalConsolePtyTest : public ::testing::Test {
 protected:
  TerminalConsolePtyTest() {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    termios modes{};
    ::tcgetattr(slave_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave_, TCSANOW, &modes);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    console_.emplace(slave_);
    // Each row says its number; row 25 is the status line, row 24 the gap above it.
    for (int row = 1; row <= 25; ++row) {
      console_->PlaceCursor(1, static_cast<std::uint8_t>(row));
      console_->Write(row == 25 ? "status line" : row == 24 ? "" : "row " + std::to_string(row));
    }
  }
  ~TerminalConsolePtyTest() override {
    console_.reset();
    ::close(slave_);
    ::close(master_);
  }

  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    console_->TerminalResized();
  }

  // What a terminal of that size shows once the console has redrawn.
  testing_support::TestTerminal Shown(int rows) {
    console_->Redraw();
    testing_support::TestTerminal terminal(testing_support::TestTerminal::Kind::LateWrap, 80, rows);
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      terminal.Feed(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
    return terminal;
  }

  // The terminal's rows hold screen rows `first` onwards, then (on 24 rows) the status line.
  static void ExpectRows(const testing_support::TestTerminal& terminal, int first) {
    const int band = terminal.Rows() == 24 ? 23 : 25;
    for (int row = 1; row <= band; ++row) {
      const int screen_row = first + row - 1;
      const std::string text =
          screen_row == 25 ? "status line" : screen_row == 24 ? "" : "row " + std::to_string(screen_row);
      EXPECT_EQ(terminal.RowText(row), text + std::string(80 - text.size(), ' ')) << "row " << row;
    }
    if (terminal.Rows() == 24) {
      EXPECT_EQ(terminal.RowText(24).substr(0, 12), "status line ");
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::optional<TerminalConsole> console_;
};

TEST_F(TerminalConsolePtyTest, TwentyFourRowsShowTheStatusLineAndTheCursorsRow) {
  // In a session: the window above the gap and the status line.
  console_->SetWindow(1, 1, 80, 23);
  console_->PlaceCursor(5, 23);
  testing_support::TestTerminal shown = Shown(24);
  ExpectRows(shown, 1);
  EXPECT_EQ(shown.CursorColumn(), 5);
  EXPECT_EQ(shown.CursorRow(), 23);

  Resize(80, 25);
  shown = Shown(25);
  ExpectRows(shown, 1);
  EXPECT_EQ(shown.CursorRow(), 23);

  Resize(80, 24);
  shown = Shown(24);
  ExpectRows(shown, 1);
  EXPECT_EQ(shown.CursorRow(), 23);

  // The whole screen as the window, the cursor on row 24: rows 2-24 above row 25.
  console_->SetWindow(1, 1, 80, 25);
  console_->PlaceCursor(3, 24);
  shown = Shown(24);
  ExpectRows(shown, 2);
  EXPECT_EQ(shown.CursorColumn(), 3);
  EXPECT_EQ(shown.CursorRow(), 23);

  // Text changed on a row now shown goes where that row stands on the terminal.
  console_->PlaceCursor(1, 10);
  console_->Write("ROW");
  console_->PlaceCursor(3, 24);
  console_->Redraw();
  char buffer[4096];
  const ssize_t count = ::read(master_, buffer, sizeof buffer);
  ASSERT_GT(count, 0);
  const std::string changed(buffer, static_cast<std::size_t>(count));
  EXPECT_NE(changed.find("\033[9;1H"), std::string::npos) << "screen row 10 is terminal row 9";
  EXPECT_EQ(changed.find("\033[2J"), std::string::npos) << "only the change";

  console_->RestoreTerminal();
  EXPECT_GT(::read(master_, buffer, sizeof buffer), 0);
}

TEST_F(TerminalConsoleTest, RestoreOnTwentyFourRowsGoesBelowTheCursorsShownRow) {
  size_ = {80, 24};
  console_.Write("\r\n\r\n\r\n");  // the cursor on row 4
  console_.Redraw();
  pipe_.Drain();
  console_.RestoreTerminal();
  EXPECT_EQ(pipe_.Drain(), "\033[0m\033[?25h\033[4;1H\r\n");
}

TEST_F(TerminalConsoleTest, WindowChangeSignalAsksTheSizeAgain) {
  HostSignals signals;
  size_ = {70, 25};
  console_.Redraw();
  pipe_.Drain();
  size_ = {80, 25};
  console_.Redraw();
  EXPECT_EQ(pipe_.Drain(), "") << "the size is asked only after a change";
  ::raise(SIGWINCH);
  console_.Redraw();
  EXPECT_NE(pipe_.Drain().find("\033[2J"), std::string::npos);
}

TEST_F(TerminalConsoleTest, BellRingsOnlyWhileTheScreenIsShown) {
  DrawFirst();
  console_.Write("\a");
  EXPECT_EQ(pipe_.Drain(), "\a");
  size_ = {40, 10};
  console_.TerminalResized();
  console_.Redraw();
  pipe_.Drain();
  console_.Write("\a");
  EXPECT_EQ(pipe_.Drain(), "");
}

TEST_F(TerminalConsoleTest, RestoreLeavesTheScreenAndStopsDrawing) {
  console_.Write("last words\r\n\r\n");
  console_.SetCursorShape(0x20, 0);
  console_.Redraw();
  pipe_.Drain();
  console_.RestoreTerminal();
  // The prompt that follows goes below the door's cursor (row 3), not below row
  // 25, which would scroll the last screen on a 25-row terminal.
  EXPECT_EQ(pipe_.Drain(), "\033[0m\033[?25h\033[3;1H\r\n");
  console_.Write("more");
  console_.Redraw();
  console_.RestoreTerminal();
  EXPECT_EQ(pipe_.Drain(), "");
  EXPECT_FALSE(console_.Drawing());
}

// A fatal signal puts the keyboard's modes and the screen back, then kills as
// the signal would have.
TEST(TerminalSignalsTest, FatalSignalRestoresTerminalThenDies) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  Pipe screen;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostState host;
    RememberScreen(screen.WriteEnd());
    HostKeyboard keyboard(slave, {}, host.Waits());
    termios raw{};
    ::tcgetattr(slave, &raw);
    if ((raw.c_lflag & (ICANON | ECHO | ISIG)) != 0) ::_exit(3);
    ::raise(SIGQUIT);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(screen.Drain(), "\033[0m\033[?25h\033[25;1H\r\n");
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace platform::host
