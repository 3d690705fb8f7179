// Tests of colour selection.
#include "kit/colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "kit/status_line.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Checks what choosing a colour sends to the caller, what it does to the local console and what it
// leaves in DoorSession. CurrentForeground and BlinkOn from one selection decide which codes the
// next one sends in ANSI mode, so the order of selections matters and chains share one session.
// The sent bytes are cleared before a selection, which leaves just its own output to compare.
// Other tests cover the cases where nothing is sent: plain and unknown modes, a session not yet
// open and a local session.
class ColourTest : public testing_support::KitTest {
 protected:
  // A remote session opened by hand, the bar already drawn, nothing sent yet.
  void OpenByHand(GraphicsMode mode, std::int32_t rate = 2400) {
    DoorSession.SessionOpen = true;
    DoorSession.BaudRate = rate;
    DoorSession.ComPort = 1;
    DoorSession.GraphicsMode = mode;
    DrawStatusLine();
    sim_.fossil.ClearSent();
  }

  // What one SetColour sends.
  std::string Select(std::uint8_t colour) {
    sim_.fossil.ClearSent();
    SetColour(colour);
    return sim_.fossil.Sent();
  }
};

// One selection and the state expected after it. current_foreground is the low four bits plus 128
// when blinking: 145 is 128 + 16 + 1, so it is stored as 129.
struct Step {
  std::uint8_t colour;
  std::string sent;
  std::uint8_t current_foreground;
  bool blink_on;
};

// Steps run in order on the same session, and each relies on the state the one before it left. The
// selection comes in as a function because Select is a protected member of the fixture. The
// console must take the full colour byte, blink bit included, whatever was left out of the sent
// codes.
void RunChain(const std::vector<Step>& steps, const std::function<std::string(std::uint8_t)>& select,
              platform::Console& console) {
  for (const Step& step : steps) {
    SCOPED_TRACE("colour " + std::to_string(step.colour));
    EXPECT_EQ(select(step.colour), step.sent);
    EXPECT_EQ(DoorSession.CurrentForeground, step.current_foreground);
    EXPECT_EQ(DoorSession.BlinkOn, step.blink_on);
    EXPECT_EQ(console.Attribute(), step.colour);
    EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  }
}

TEST_F(ColourTest, AnsiLeavesOutAnUnchangedForegroundAndResetsAfterBlink) {
  OpenByHand(GraphicsMode::Ansi);
  // 31 is 16 + 15: background 1 sends 44 and foreground 15 sends 1;37. From 17 to 145 the
  // foreground stays 1, so 44;5 is enough. Leaving a blinking colour puts an extra 0 in front, and
  // that reset also wipes the foreground, which is therefore sent again even when 0xFF follows
  // 0xFF.
  RunChain(
      {
          {31, "\033[1;37;44m", 15, false},
          {30, "\033[1;33;44m", 14, false},
          {20, "\033[0;31;44m", 4, false},
          {17, "\033[0;34;44m", 1, false},
          {145, "\033[44;5m", 129, true},
          {17, "\033[0;0;34;44m", 1, false},
          {17, "\033[44m", 1, false},
          {7, "\033[0;37;40m", 7, false},
          {0x4F, "\033[1;37;41m", 15, false},
          {0xFF, "\033[47;5m", 143, true},
          {0xFF, "\033[0;1;37;47;5m", 143, true},
      },
      [this](std::uint8_t colour) { return Select(colour); }, sim_.console);
}

TEST_F(ColourTest, AnsiColour128IsNotBlinkingAndHasNoBackground) {
  struct Case {
    const char* what;
    std::uint8_t before;  // selected first; 0 leaves the defaults
    std::string sent;
  };
  // 128 is the blink bit alone, yet neither a 5 nor a background code is sent. The semicolon after
  // the foreground remains, and from the defaults nothing is left between [ and m. After 0x95 the
  // leading 0 is the reset for blink and the second 0 belongs to the foreground.
  const Case kCases[] = {
      {"from the defaults", 0, "\033[m"},
      {"after another foreground", 0x05, "\033[0;30;m"},
      {"after a blinking colour", 0x95, "\033[0;0;30;m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // OpenByHand leaves these two fields as they were, so they are put back before each row.
    DoorSession.CurrentForeground = 0;
    DoorSession.BlinkOn = false;
    OpenByHand(GraphicsMode::Ansi);
    if (c.before != 0) SetColour(c.before);
    EXPECT_EQ(Select(128), c.sent);
    EXPECT_FALSE(DoorSession.BlinkOn);
    EXPECT_EQ(DoorSession.CurrentForeground, 0);
    EXPECT_EQ(sim_.console.Attribute(), 128);
  }
}

TEST_F(ColourTest, BlinkSetByTheLocalInterpreterAlsoStartsWithAReset) {
  OpenByHand(GraphicsMode::Ansi);
  DoorSession.BlinkOn = true;
  // CurrentForeground is not marked as blinking here, so the leading 0 comes from the BlinkOn flag
  // alone.
  EXPECT_EQ(Select(31), "\033[0;1;37;44m");
  EXPECT_FALSE(DoorSession.BlinkOn);
}

TEST_F(ColourTest, SetBackgroundKeepsTheForegroundAndItsBlink) {
  struct Case {
    const char* what;
    std::uint8_t first;
    std::uint8_t background;
    std::uint8_t selected;
    std::string sent;
  };
  // The colour selected is the current foreground plus 16 times the background, cut to 8 bits: 142
  // + 16 = 158, and 2 + 272 = 274 becomes 18. A blinking foreground carries its 128 along, so the
  // new colour blinks as well and needs the reset first.
  const Case kCases[] = {
      {"yellow to blue", 14, 1, 30, "\033[44m"},
      {"blinking yellow to blue", 142, 1, 158, "\033[0;1;33;44;5m"},
      {"wraps to 8 bits", 2, 17, 18, "\033[44m"},
      {"background 0", 0x1E, 0, 14, "\033[40m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenByHand(GraphicsMode::Ansi);
    SetColour(c.first);
    sim_.fossil.ClearSent();
    SetBackground(c.background);
    EXPECT_EQ(sim_.console.Attribute(), c.selected);
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
  }
}

TEST_F(ColourTest, AvatarSendsTheAttributeEveryTimeAndBlinkSeparately) {
  OpenByHand(GraphicsMode::Avatar);
  // Blink is taken out of the attribute and sent as a code of its own: 158 is 0x9E, which goes out
  // as 0x1E and then 16 02. 128 is the exception, sent whole as 0x80 without the blink code.
  // Selecting 30 twice sends the same three bytes twice, unlike ANSI mode.
  RunChain(
      {
          {158, std::string("\x16\x01\x1E\x16\x02", 5), 142, true},
          {30, std::string("\x16\x01\x1E", 3), 14, false},
          {30, std::string("\x16\x01\x1E", 3), 14, false},
          {128, std::string("\x16\x01\x80", 3), 0, false},
          {0, std::string("\x16\x01\x00", 3), 0, false},
          {255, std::string("\x16\x01\x7F\x16\x02", 5), 143, true},
      },
      [this](std::uint8_t colour) { return Select(colour); }, sim_.console);
}

TEST_F(ColourTest, PlainAndUnknownModesChangeNothing) {
  struct Case {
    GraphicsMode mode;
    DoorError error;
  };
  const Case kCases[] = {{GraphicsMode::Plain, DoorError::NotInThisMode},
                         {GraphicsMode{3}, DoorError::Ok}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    OpenByHand(GraphicsMode::Ansi);
    // Leaves values other than the defaults behind, 142 and blinking, so that a change made in the
    // next mode would show.
    SetColour(0x9E);
    OpenByHand(c.mode);
    // The ANSI selection coloured the console too, so it is set back to a known value before the
    // calls under test.
    sim_.console.SetAttribute(0x07);
    SetColour(0x1F);
    SetBackground(2);
    EXPECT_EQ(DoorSession.DoorError, c.error);
    EXPECT_EQ(sim_.console.Attribute(), 0x07);
    EXPECT_TRUE(sim_.fossil.Sent().empty());
    EXPECT_EQ(DoorSession.CurrentForeground, 142);
    EXPECT_TRUE(DoorSession.BlinkOn);
  }
}

// Everything but SessionOpen is filled in, so the refusal can come from that field alone. It comes
// before any effect: console, remembered colour and serial line stay untouched.
TEST_F(ColourTest, RefusedBeforeTheSessionOpens) {
  DoorSession.BaudRate = 2400;
  DoorSession.ComPort = 1;
  DoorSession.GraphicsMode = GraphicsMode::Ansi;
  SetColour(0x1F);
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
  EXPECT_EQ(sim_.console.Attribute(), 0x07);
  EXPECT_EQ(DoorSession.CurrentForeground, 0);
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(ColourTest, LocalSessionColoursOnlyTheConsole) {
  // A rate of 0 makes the session local, so the serial driver must not be called at all, not even
  // while the bar is drawn.
  OpenByHand(GraphicsMode::Ansi, 0);
  SetColour(0x1E);
  EXPECT_EQ(sim_.console.Attribute(), 0x1E);
  EXPECT_EQ(DoorSession.CurrentForeground, 14);
  EXPECT_TRUE(sim_.fossil.Calls().empty());
  sim_.console.PlaceCursor(1, 1);
  sim_.console.Write("x");
  EXPECT_EQ(sim_.console.AttributeAt(1, 1), 0x1E);
}

}  // namespace
}  // namespace kit
