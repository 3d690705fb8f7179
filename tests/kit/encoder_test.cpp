// Tests of the graphics-mode encoders: each mode's bytes and decisions in one table.
#include "kit/encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/ansi_avatar.h"
#include "kit/ansi_encoder.h"
#include "kit/avatar_encoder.h"
#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/output.h"
#include "kit/plain_encoder.h"
#include "kit/session_encoder.h"
#include "kit/status_line.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// The tests here pin the exact bytes, refusals and status tags that belong to each graphics mode.
// The first group asks encoders from EncoderFor directly, passing in the colour state that came
// before, so no session is involved. SessionEncoderTest then makes the kit's own calls in a
// simulated remote session and compares what the FOSSIL driver was sent, what DoorError says and
// which tag row 25 shows. Most tests walk a table of cases, and SCOPED_TRACE names the row that
// failed. Bytes turns an encoder's Text into a string so that it can be compared.
std::string Bytes(const Text& text) { return std::string(text.View()); }

// Joins extension and interpreter number in the order the encoder gives them, so a changed order
// fails as well. ANSI gives ".ANS:1 .ASC:0 .MSG:0 ", its own kind of file ahead of the plain ones.
std::string Variants(const Encoder& encoder) {
  std::string joined;
  for (const DisplayVariant& variant : encoder.DisplayVariants()) {
    joined += std::string(variant.extension) + ":" + std::to_string(static_cast<int>(variant.interpreter)) + " ";
  }
  return joined;
}

// What a mode does with each operation, as the session's encoder answers.
TEST(EncoderTest, EachModeEncodesEveryOperation) {
  // The three answers differ: NotInThisMode comes from a real mode that lacks the operation,
  // NoMode from a mode number that has no encoder of its own.
  const Fit kFits = Fit::Fits;
  const Fit kRefused = Fit::NotInThisMode;
  const Fit kNone = Fit::NoMode;
  struct Case {
    const char* what;
    GraphicsMode mode;
    Fit colour_fit;
    std::string colour;  // 0x1E after light grey, not blinking
    Fit cursor_fit;
    std::string cursor;  // column 12, row 5
    std::string clear;
    std::string tag;
    std::string variants;
    Fit takes_ansi;
    Fit takes_avatar;
    bool names_place_after_wrap;
  };
  // 0x1E is foreground 14 on background 1. ANSI spells that as 1;33;44, while AVATAR sends the
  // attribute byte itself after 0x16 0x01. Both put the row before the column: 5;12 in ANSI, bytes
  // 05 0c in AVATAR.
  const Case kCases[] = {
      {"plain", GraphicsMode::Plain, kRefused, "", kRefused, "", "\x0c", "Mono", ".ASC:0 .MSG:0 ", kRefused,
       kRefused, false},
      {"ansi", GraphicsMode::Ansi, kFits, "\033[1;33;44m", kFits, "\033[5;12H", "\033[2J\033[H", "Ansi",
       ".ANS:1 .ASC:0 .MSG:0 ", kFits, kRefused, true},
      {"avatar", GraphicsMode::Avatar, kFits, "\x16\x01\x1e", kFits, std::string("\x16\x08\x05\x0c", 4), "\x0c",
       "Avt0", ".AVT:2 .ASC:0 .MSG:0 ", kRefused, kFits, false},
      {"mode 3, as a DORINFO may say", GraphicsMode{3}, kNone, "", kNone, "", "", "", "", kNone, kNone, false},
      {"mode 9", GraphicsMode{9}, kNone, "", kNone, "", "", "", "", kNone, kNone, false},
      {"mode 255", GraphicsMode{255}, kNone, "", kNone, "", "", "", "", kNone, kNone, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // EncoderFor returns a reference even for modes 3, 9 and 255, so callers need no null check;
    // that encoder answers NoMode and empty text.
    const Encoder& encoder = EncoderFor(c.mode);
    const Codes colour = encoder.Colour(0x1E, {false, 7});
    EXPECT_EQ(colour.fit, c.colour_fit);
    EXPECT_EQ(Bytes(colour.bytes), c.colour);
    const Codes cursor = encoder.CursorTo(12, 5);
    EXPECT_EQ(cursor.fit, c.cursor_fit);
    EXPECT_EQ(Bytes(cursor.bytes), c.cursor);
    EXPECT_EQ(Bytes(encoder.Clear()), c.clear);
    EXPECT_EQ(encoder.Tag(), c.tag);
    EXPECT_EQ(Variants(encoder), c.variants);
    EXPECT_EQ(encoder.Takes(Interpreter::Ansi), c.takes_ansi);
    EXPECT_EQ(encoder.Takes(Interpreter::Avatar), c.takes_avatar);
    EXPECT_EQ(encoder.NamesPlaceAfterWrap(), c.names_place_after_wrap);
  }
}

// The colour rules: an unchanged foreground left out, a reset after blink, 128 alone no blink.
TEST(EncoderTest, ColourCodesFollowTheStateBeforeThem) {
  struct Case {
    const char* what;
    GraphicsMode mode;
    std::uint8_t colour;
    ColourBefore before;
    std::string bytes;
  };
  // 0x9E is 0x1E plus the blink bit 128: ANSI appends ;5, and AVATAR sends 0x1e followed by its
  // own blink code 0x16 0x02. Plain 128 has no other bits set and must not blink, so AVATAR passes
  // it through as 0x80. In ANSI, bold and blink last until a reset, which is why the rows going to
  // a dark foreground or coming from blink start with 0.
  const Case kCases[] = {
      {"ansi, same foreground", GraphicsMode::Ansi, 0x1E, {false, 14}, "\033[44m"},
      {"ansi, blinking", GraphicsMode::Ansi, 0x9E, {false, 7}, "\033[1;33;44;5m"},
      {"ansi, after blink", GraphicsMode::Ansi, 0x1E, {true, 14 + 128}, "\033[0;1;33;44m"},
      {"ansi, 128 is background 8", GraphicsMode::Ansi, 128, {false, 7}, "\033[0;30;m"},
      {"ansi, no foreground yet", GraphicsMode::Ansi, 0x07, {false, 0xFF}, "\033[0;37;40m"},
      {"avatar, blinking", GraphicsMode::Avatar, 0x9E, {false, 7}, "\x16\x01\x1e\x16\x02"},
      {"avatar, 128 is not blink", GraphicsMode::Avatar, 128, {false, 7}, "\x16\x01\x80"},
      {"avatar, after blink", GraphicsMode::Avatar, 0x1E, {true, 14 + 128}, "\x16\x01\x1e"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Codes codes = EncoderFor(c.mode).Colour(c.colour, c.before);
    EXPECT_EQ(codes.fit, Fit::Fits);
    EXPECT_EQ(Bytes(codes.bytes), c.bytes);
  }
}

// AVATAR sends coordinates as raw bytes, row 0 then column 255, with no clamping. The explicit
// length 4 is needed because the zero row byte would otherwise end the string literal.
TEST(EncoderTest, AvatarCursorBytesMayBeAnyValue) {
  const Codes codes = EncoderFor(GraphicsMode::Avatar).CursorTo(255, 0);
  EXPECT_EQ(Bytes(codes.bytes), std::string("\x16\x08\x00\xff", 4));
  EXPECT_EQ(Bytes(EncoderFor(GraphicsMode::Ansi).CursorTo(255, 0).bytes), "\033[0;255H");
}

TEST(EncoderTest, AnsiCodesForTheDoorsOwnAnsiText) {
  struct Case {
    const char* what;
    Text code;
    std::string bytes;
  };
  // The full form starts from a reset, so it does not depend on the colour before it. A background
  // uses its low three bits: 9 & 7 is 1, which is blue, and blue is 44 in ANSI's colour order.
  const Case kCases[] = {
      {"bright white in full", AnsiColourInFull(0x0F), "\033[0;1;37;40m"},
      {"black on light grey", AnsiColourInFull(0x70), "\033[0;30;47m"},
      {"dark grey", AnsiColourInFull(0x08), "\033[0;1;30;40m"},
      {"light grey", AnsiColourInFull(0x07), "\033[0;37;40m"},
      {"blinking yellow on blue", AnsiColourInFull(0x9E), "\033[0;1;33;44;5m"},
      {"background black", AnsiBackground(0), "\033[40m"},
      {"background 9 is blue", AnsiBackground(9), "\033[44m"},
      {"right 1", AnsiCursorRight(1), "\033[1C"},
      {"left 255", AnsiCursorLeft(255), "\033[255D"},
      {"where is the cursor", AnsiCursorPositionRequest(), "\033[6n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Bytes(c.code), c.bytes);
  }
}

class SessionEncoderTest : public testing_support::KitTest {};

// The kit's calls go by the session's encoder: the bytes each mode sends, and DoorError.
TEST_F(SessionEncoderTest, KitCallsSendTheSessionEncodersBytes) {
  struct Case {
    const char* what;
    GraphicsMode mode;
    std::string sent;
    std::vector<DoorError> errors;  // after colour, clear, cursor, ANSI text, AVATAR text
    std::string tag;
  };
  const DoorError kOk = DoorError::Ok;
  const DoorError kRefused = DoorError::NotInThisMode;
  // Mode 3 sends nothing yet reports Ok for all five calls, unlike plain mode, which reports its
  // refusals. The AVATAR literal is split before "b" because the hex escape \x0c would otherwise
  // swallow the b as another digit.
  const Case kCases[] = {
      {"plain", GraphicsMode::Plain, "\x0c", {kRefused, kOk, kRefused, kRefused, kRefused}, "Mono"},
      {"ansi", GraphicsMode::Ansi, "\033[1;33;44m\033[2J\033[H\033[5;12Ha", {kOk, kOk, kOk, kOk, kRefused}, "Ansi"},
      {"avatar", GraphicsMode::Avatar, std::string("\x16\x01\x1e\x0c\x16\x08\x05\x0c" "b", 9),
       {kOk, kOk, kOk, kRefused, kOk}, "Avt0"},
      {"mode 3", GraphicsMode{3}, "", {kOk, kOk, kOk, kOk, kOk}, "    "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenRemoteSession(c.mode);
    // Drops whatever opening the session sent, so the comparison covers just the five calls below.
    sim_.fossil.ClearSent();
    std::vector<DoorError> errors;
    SetColour(0x1E);
    // DoorError is read after each call because the next one overwrites it: in plain mode
    // ClearScreen sets Ok again after the refused SetColour.
    errors.push_back(DoorSession.DoorError);
    ClearScreen();
    errors.push_back(DoorSession.DoorError);
    MoveCursor(12, 5);
    errors.push_back(DoorSession.DoorError);
    SendAnsi("a", 0);
    errors.push_back(DoorSession.DoorError);
    SendAvatar("b", 0);
    errors.push_back(DoorSession.DoorError);
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
    EXPECT_EQ(errors, c.errors);
    const auto& cells = sim_.console.ScreenMemory();
    std::string tag;
    // Screen memory holds a character byte and an attribute byte per cell. Row 25 starts at cell
    // 24 * 80 = 1920, so column 55 is cell 1974 and its character is at byte 3948.
    for (std::size_t column = 55; column <= 58; ++column) tag += static_cast<char>(cells[2 * (24 * 80 + column - 1)]);
    EXPECT_EQ(tag, c.tag);
  }
}

TEST_F(SessionEncoderTest, ChooseAnsiSaysWhetherTheModeChanged) {
  struct Case {
    const char* what;
    GraphicsMode before;
    bool changed;
  };
  const Case kCases[] = {
      {"plain", GraphicsMode::Plain, true},
      {"avatar", GraphicsMode::Avatar, true},
      {"mode 3", GraphicsMode{3}, true},
      {"already ansi", GraphicsMode::Ansi, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Sets the mode straight in the record, with no session opened: SessionEncoder follows the
    // record's current mode.
    DoorSession.GraphicsMode = c.before;
    EXPECT_EQ(ChooseAnsi(), c.changed);
    EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Ansi);
    // Compares addresses, so it has to be the very same encoder object and not one that merely
    // behaves alike.
    EXPECT_EQ(&SessionEncoder(), &AnsiEncoder());
  }
}

}  // namespace
}  // namespace kit
