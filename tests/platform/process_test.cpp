// The I/O error exit's line and the texts shown to the sysop: controls shown, never obeyed.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/services.h"
#include "platform/sim/sim_platform.h"

namespace platform {
namespace {

using namespace std::string_literals;

TEST(ShownTextTest, ControlsAreShownAndEverythingElseKept) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string controls_shown;
    std::string terminal_safe;
  };
  // Controls become a caret and the byte with bit 64 flipped: ESC, 27, gives 91, "[", and DEL,
  // 127, gives 63, "?". TerminalSafe also writes as \xNN a high byte that is no part of valid
  // UTF-8, and a C1 control even when it is properly encoded. The s suffix keeps the text after
  // the NUL.
  const Case kCases[] = {
      {"plain path", "C:\\RA\\RA.LOG", "C:\\RA\\RA.LOG", "C:\\RA\\RA.LOG"},
      {"clear screen and title", "\x1b[2J\x1b]0;x\x07", "^[[2J^[]0;x^G", "^[[2J^[]0;x^G"},
      {"NUL, CR, LF, BS, DEL", "a\0\r\n\b\x7f"s, "a^@^M^J^H^?", "a^@^M^J^H^?"},
      {"CP437 letters", "Caf\x82 \xc4", "Caf\x82 \xc4", "Caf\\x82 \\xc4"},
      {"8-bit CSI", "\x9b" "2J", "\x9b" "2J", "\\x9b2J"},
      {"UTF-8 letters", "Caf\xc3\xa9 \xe2\x94\x80", "Caf\xc3\xa9 \xe2\x94\x80", "Caf\xc3\xa9 \xe2\x94\x80"},
      {"UTF-8 encoded C1 CSI", "\xc2\x9b" "2J", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"cut UTF-8 at the end", "x\xe2\x94", "x\xe2\x94", "x\\xe2\\x94"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ControlsShown(c.bytes), c.controls_shown);
    EXPECT_EQ(TerminalSafe(c.bytes), c.terminal_safe);
  }
}

TEST(IoErrorExitTest, APlaceHoldingEscapeCodesIsShownOnTheScreenAndInTheMessage) {
  SimPlatform sim;
  // The installed services are shared by the process, so they are kept here and put back before
  // the simulated platform is destroyed.
  const Services saved = Installed();
  Installed() = sim.Services();
  std::string message;
  int code = 0;
  // IoErrorExit ends by throwing. If it returned instead, the code would stay 0 and the message
  // empty, and the checks below would fail.
  try {
    IoErrorExit(DosError::FileNotFound, "Append(\x1b[2J\x1b[31mLOG)");
  } catch (const ProcessEnded& ended) {
    message = ended.message;
    code = ended.exit_code;
  }
  Installed() = saved;
  EXPECT_EQ(code, 2);
  EXPECT_EQ(message, "Runtime error 2 at Append(^[[2J^[[31mLOG).");
  EXPECT_EQ(sim.console.RowText(1).substr(0, message.size()), message);
}

}  // namespace
}  // namespace platform
