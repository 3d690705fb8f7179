// Tests of the host keyboard.
#include "platform/host/host_keyboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_state.h"
#include "platform/process.h"

namespace platform::host {
namespace {

// Drives HostKeyboard through a pipe, with no descriptor at all and on a pseudo-terminal, and
// checks which keys come out and when the program ends. The fixture writes bytes into one end of a
// pipe while the keyboard reads the other. A predicate handed to the keyboard says whether a
// caller's line is open, which changes what end of input and a hangup mean. An end of the program
// arrives as a ProcessEnded exception, which ExitCodeOf turns into its exit code, or -1 when the
// body simply returns.
int ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessEnded& ended) {
    return ended.exit_code;
  }
  return -1;
}

// Standard input as a pipe: every byte is a key.
class PipeKeyboardTest : public ::testing::Test {
 protected:
  PipeKeyboardTest() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    // The lambda reads line_open_ at each call, so a test can open the line while the keyboard is
    // already in use.
    keyboard_ = std::make_unique<HostKeyboard>(fds_[0], [this] { return line_open_; }, waits_);
  }
  ~PipeKeyboardTest() override {
    keyboard_.reset();
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    ::close(fds_[1]);
    // Without the -1 the destructor would close the same number again, which may by then belong to
    // another open file.
    fds_[1] = -1;
  }
  std::string ReadAll() {
    std::string keys;
    while (keyboard_->KeyPressed()) keys += static_cast<char>(keyboard_->ReadKey());
    return keys;
  }

  WaitSet waits_;
  bool line_open_ = false;  // a caller's line is open
  int fds_[2] = {-1, -1};
  std::unique_ptr<HostKeyboard> keyboard_;
};

TEST_F(PipeKeyboardTest, EveryByteIsOneKeyEscapesIncluded) {
  EXPECT_FALSE(keyboard_->IsTerminal());
  EXPECT_FALSE(keyboard_->KeyPressed());
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  Type(std::string("a\033[A\0H\xc4\r", 8));
  EXPECT_EQ(ReadAll(), std::string("a\033[A\0H\xc4\r", 8));
  EXPECT_EQ(keyboard_->ShiftState(), 0);
}

TEST_F(PipeKeyboardTest, EndOfInputMeansNoMoreKeysWithoutWaitingWhileACallerIsOn) {
  line_open_ = true;
  Type("yn");
  EndInput();
  EXPECT_EQ(keyboard_->ReadKey(), 'y');
  EXPECT_EQ(keyboard_->ReadKey(), 'n');
  EXPECT_FALSE(keyboard_->KeyPressed());
  EXPECT_TRUE(keyboard_->InputEnded());
  EXPECT_EQ(keyboard_->ReadKey(), 0) << "a read at the end returns rather than hangs";
  EXPECT_FALSE(keyboard_->KeyPressed());
}

// Nobody is left to press a key: the keyboard presses CR for the sysop, so the
// syntax screen and a local session's prompts end.
TEST_F(PipeKeyboardTest, EndOfInputWithoutACallerPressesCrOncePerEmptying) {
  Type("y");
  EndInput();
  EXPECT_EQ(keyboard_->ReadKey(), 'y') << "the keys typed come first";
  for (int prompt = 0; prompt < 3; ++prompt) {
    SCOPED_TRACE("prompt " + std::to_string(prompt));
    // A key that is only looked at stays there, as on the syntax screen.
    EXPECT_TRUE(keyboard_->KeyPressed());
    EXPECT_TRUE(keyboard_->KeyPressed());
    // ReadAll takes the CR, then gets one false from KeyPressed and stops; in the next round
    // KeyPressed is true again.
    EXPECT_EQ(ReadAll(), "\r") << "a loop that empties the keyboard ends";
  }
  EXPECT_EQ(keyboard_->ReadKey(), '\r') << "a read that waits gets its key at once";
  line_open_ = true;
  EXPECT_FALSE(keyboard_->KeyPressed()) << "a caller's line, once open, has the keys";
  EXPECT_FALSE(keyboard_->KeyPressed());
}

TEST_F(PipeKeyboardTest, ReadKeyWaitsForAKeyThatIsOnItsWay) {
  Type("k");
  EXPECT_EQ(keyboard_->ReadKey(), 'k');
}

TEST_F(PipeKeyboardTest, CtrlCEndsTheProgramWhenItIsTheNextKey) {
  Type("x\003y");
  EXPECT_EQ(keyboard_->ReadKey(), 'x') << "keys before Ctrl-C are read as usual";
  // Looking for a key is enough to end the program; had KeyPressed returned, ExitCodeOf would give
  // -1.
  EXPECT_EQ(ExitCodeOf([&] { keyboard_->KeyPressed(); }), 0);
}

TEST_F(PipeKeyboardTest, CtrlCIsAKeyWithBreakCheckOff) {
  keyboard_->SetBreakCheck(false);
  Type("\003y");
  EXPECT_EQ(ReadAll(), "\003y");
}

TEST_F(PipeKeyboardTest, ScanCodeThreeIsNoCtrlC) {
  // A zero byte announces a scan code, so the 3 after it is plain data even though break checking
  // is still on.
  Type(std::string("\0\003", 2));
  EXPECT_EQ(keyboard_->ReadKey(), 0);
  EXPECT_EQ(keyboard_->ReadKey(), 3);
}

TEST(HostKeyboardTest, NoKeyboardWhenStandardInputIsTheCallersLine) {
  WaitSet waits;
  HostKeyboard keyboard(-1, [] { return true; }, waits);
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 0);
}

// A pseudo-terminal stands in for the sysop's terminal.
TEST(TerminalKeyboardTest, RawModeDecodesKeysAndIsRestored) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  {
    // The inner scope destroys the keyboard before the settings are read again, so the comparisons
    // at the end see what its destructor put back.
    WaitSet waits;
    HostKeyboard keyboard(slave, {}, waits);
    EXPECT_TRUE(keyboard.IsTerminal());
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    keyboard.SetBreakCheck(false);
    const std::string typed = "\033[Ba\xc3\xa9\x03\r\x7f";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string keys;
    for (int i = 0; i < 7; ++i) keys += static_cast<char>(keyboard.ReadKey());
    // Nine typed bytes make seven keys: the Down sequence gives 0 and 0x50, the two UTF-8 bytes of
    // e-acute give the single byte 0x82, and 0x7F becomes a backspace. The literal is split after
    // \x50 because the a would otherwise be read as another hex digit.
    EXPECT_EQ(keys, std::string("\0\x50" "a\x82\x03\r\b", 7));
    EXPECT_FALSE(keyboard.KeyPressed());

    char echoed = 0;
    // The master side does not block, so with no echo waiting the read fails with -1 instead of
    // hanging.
    EXPECT_EQ(::read(master, &echoed, 1), -1) << "nothing typed is echoed";
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  ::close(master);
  ::close(slave);
}

// Each case runs in a child of its own, so no hangup signal ever reaches the
// test process. Returns the child's exit status: 10 when the poll ended the
// process with code 0, 20 when it returned.
int PollAfterHangup(bool line_open) {
  const pid_t child = ::fork();
  if (child == 0) {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(1);
    // The host must exist before the signal is raised: its handler replaces the default action,
    // which would kill the child.
    HostState host;
    HostKeyboard keyboard(fds[0], [line_open] { return line_open; }, host.Waits());
    ::raise(SIGHUP);
    const int code = ExitCodeOf([&] { keyboard.KeyPressed(); });
    ::_exit(code == 0 ? 10 : 20);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostKeyboardTest, HangupEndsTheProgramOnlyWithoutACallersLine) {
  EXPECT_EQ(PollAfterHangup(false), 10);
  EXPECT_EQ(PollAfterHangup(true), 20) << "the caller's line reports the hangup instead";
}

}  // namespace
}  // namespace platform::host
