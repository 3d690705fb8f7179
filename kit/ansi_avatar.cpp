// The local ANSI and AVATAR interpreters: the caller's codes drawn on the local console.
#include "kit/ansi_avatar.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/door_session.h"
#include "kit/output.h"
#include "kit/status_line.h"
#include "kit/text_helpers.h"
#include "platform/console.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kFormFeed = '\x0c';
constexpr char kAvatarLeadIn = '\x16';
constexpr char kAvatarRepeat = '\x19';

// The only letters that end an ANSI sequence here; any other byte is collected,
// so a sequence with another final runs on until one of these comes.
constexpr std::string_view kAnsiFinals = "ABCDHJKfmsu";

// ANSI numbers its colours red-first, the PC blue-first.
constexpr std::array<std::uint8_t, 8> kPcColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kBoldBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kAvatarClearAttribute = 3;

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value); }

// Fed one byte at a time; acts on the console at once. Holds only the
// parameter text of the sequence being read, so its size is bounded by Text.
// Relative moves go through MoveCursorBy, which works on the installed console:
// the writers below give the interpreters that same console.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(platform::Console& console) : console_(console) {}

  void Feed(char byte) {
    switch (state_) {
      case State::Printing:
        if (byte == kEscape) {
          state_ = State::Escape;
        } else {
          console_.WriteChar(byte);
        }
        return;
      case State::Escape:
        if (byte == '[') {
          state_ = State::Sequence;
          parameters_ = Text();
          return;
        }
        // A lone ESC is an ordinary character; the byte after it starts afresh.
        console_.WriteChar(kEscape);
        state_ = State::Printing;
        Feed(byte);
        return;
      case State::Sequence:
        if (kAnsiFinals.find(byte) != std::string_view::npos) {
          state_ = State::Printing;
          Act(byte);
          parameters_ = Text();
        } else {
          parameters_.Append(byte);
        }
        return;
    }
  }

  // The text has ended: what was held back is written as it stood.
  void Finish() {
    if (state_ == State::Escape) {
      console_.WriteChar(kEscape);
    } else if (state_ == State::Sequence) {
      console_.WriteChar(kEscape);
      console_.WriteChar('[');
      console_.Write(parameters_.View());
    }
    state_ = State::Printing;
    parameters_ = Text();
  }

 private:
  enum class State { Printing, Escape, Sequence };

  void Act(char final_byte) {
    switch (final_byte) {
      case 'A': MoveBy('U'); break;
      case 'B': MoveBy('D'); break;
      case 'C': MoveBy('R'); break;
      case 'D': MoveBy('L'); break;
      case 'H':
      case 'f': Place(); break;
      case 'J': console_.ClearWindow(); break;
      case 'K': console_.ClearToEndOfLine(); break;
      case 'm': SelectGraphicRendition(); break;
      case 's':
        DoorSession.SavedCursorX = console_.CursorColumn();
        DoorSession.SavedCursorY = console_.CursorRow();
        break;
      case 'u': console_.PlaceCursor(DoorSession.SavedCursorX, DoorSession.SavedCursorY); break;
      default: break;
    }
  }

  // An empty or zero count moves one step; 256 moves nothing.
  void MoveBy(char direction) {
    const std::int32_t n = TextToLong(parameters_);
    MoveCursorBy(n == 0 ? std::uint8_t{1} : LowByte(n), direction);
  }

  // "row;column", either part may be missing; 0 counts as 1. A position off the
  // window is dropped by the console.
  void Place() {
    const std::string_view parameters = parameters_.View();
    std::int32_t row = 0;
    std::int32_t column = 0;
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) {
      row = TextToLong(parameters_);
    } else {
      row = TextToLong(Text(parameters.substr(0, semicolon)));
      column = TextToLong(Text(parameters.substr(semicolon + 1)));
    }
    if (row == 0) row = 1;
    if (column == 0) column = 1;
    console_.PlaceCursor(LowByte(column), LowByte(row));
  }

  // Bold and blink live in the attribute's bits 3 and 7 while their flags are
  // set. They are taken out and put back as bits, not by subtracting and adding,
  // so a colour chosen elsewhere that already had (or lacked) those bits never
  // carries into or borrows from the background.
  void SelectGraphicRendition() {
    std::uint8_t attribute = console_.Attribute();
    if (DoorSession.BlinkOn) attribute = static_cast<std::uint8_t>(attribute & ~kBlinkBit);
    if (DoorSession.BoldOn) attribute = static_cast<std::uint8_t>(attribute & ~kBoldBit);
    std::uint8_t foreground = attribute % 16;
    std::uint8_t background = attribute / 16;

    std::string_view rest = parameters_.View();
    while (true) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view part = rest.substr(0, semicolon);
      Apply(LowByte(TextToLong(Text(part))), foreground, background);
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }

    attribute = static_cast<std::uint8_t>(background * 16 + foreground);
    if (DoorSession.BoldOn) attribute = static_cast<std::uint8_t>(attribute | kBoldBit);
    if (DoorSession.BlinkOn) attribute = static_cast<std::uint8_t>(attribute | kBlinkBit);
    console_.SetAttribute(attribute);
  }

  static void Apply(std::uint8_t value, std::uint8_t& foreground, std::uint8_t& background) {
    switch (value) {
      case 0: SetPlain(7, 0, foreground, background); return;
      case 1: DoorSession.BoldOn = true; return;
      case 4: foreground = 4; return;  // red on the PC, not underline
      case 5: DoorSession.BlinkOn = true; return;
      case 7: SetPlain(0, 7, foreground, background); return;
      case 8: SetPlain(0, 0, foreground, background); return;
      default: break;
    }
    if (value >= 30 && value <= 37) foreground = kPcColourOfAnsi[value - 30];
    if (value >= 40 && value <= 47) background = kPcColourOfAnsi[value - 40];
  }

  static void SetPlain(std::uint8_t new_foreground, std::uint8_t new_background,
                       std::uint8_t& foreground, std::uint8_t& background) {
    foreground = new_foreground;
    background = new_background;
    DoorSession.BoldOn = false;
    DoorSession.BlinkOn = false;
  }

  platform::Console& console_;
  State state_ = State::Printing;
  Text parameters_;
};

// AVATAR/0, fed one byte at a time. A code whose operand bytes never come
// (the text ended first) is dropped: a terminal never shows those bytes either.
class AvatarInterpreter {
 public:
  explicit AvatarInterpreter(platform::Console& console) : console_(console) {}

  void Feed(char byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    switch (state_) {
      case State::Printing:
        if (byte == kFormFeed) {
          console_.SetAttribute(kAvatarClearAttribute);
          console_.ClearWindow();
        } else if (byte == kAvatarLeadIn) {
          state_ = State::LeadIn;
        } else if (byte == kAvatarRepeat) {
          state_ = State::RepeatCharacter;
        } else {
          console_.WriteChar(byte);
        }
        return;
      case State::LeadIn:
        state_ = State::Printing;
        LeadInCode(byte);
        return;
      case State::Attribute:
        console_.SetAttribute(code);
        state_ = State::Printing;
        return;
      case State::PlaceRow:
        row_ = code;
        state_ = State::PlaceColumn;
        return;
      case State::PlaceColumn:
        console_.PlaceCursor(code, row_);
        state_ = State::Printing;
        return;
      case State::RepeatCharacter:
        repeated_ = byte;
        state_ = State::RepeatCount;
        return;
      case State::RepeatCount:
        console_.Write(
            Replicate(static_cast<std::int16_t>(code), Text(std::string_view(&repeated_, 1))).View());
        state_ = State::Printing;
        return;
    }
  }

  void Finish() { state_ = State::Printing; }

 private:
  enum class State { Printing, LeadIn, Attribute, PlaceRow, PlaceColumn, RepeatCharacter, RepeatCount };

  void LeadInCode(char byte) {
    switch (static_cast<std::uint8_t>(byte)) {
      case 1: state_ = State::Attribute; return;
      case 2:
        DoorSession.BlinkOn = true;
        if (console_.Attribute() < kBlinkBit) {
          console_.SetAttribute(static_cast<std::uint8_t>(console_.Attribute() + kBlinkBit));
        }
        return;
      case 3: MoveCursorBy(1, 'U'); return;
      case 4: MoveCursorBy(1, 'D'); return;
      case 5: MoveCursorBy(1, 'L'); return;
      case 6: MoveCursorBy(1, 'R'); return;
      case 7: console_.ClearToEndOfLine(); return;
      case 8: state_ = State::PlaceRow; return;
      default:
        console_.WriteChar(kAvatarLeadIn);
        console_.WriteChar(byte);
        return;
    }
  }

  platform::Console& console_;
  State state_ = State::Printing;
  std::uint8_t row_ = 0;
  char repeated_ = 0;
};

// The frame both writers share: the console shows the interpreted text before
// the remote receives any of it raw.
template <typename Interpreter>
void SendInterpreted(const Text& text, std::int16_t count, kit::GraphicsMode mode) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  if (static_cast<std::uint8_t>(DoorSession.GraphicsMode) > static_cast<std::uint8_t>(GraphicsMode::Avatar)) {
    return;
  }
  if (DoorSession.GraphicsMode != mode) {
    DoorSession.DoorError = DoorError::NotInThisMode;
    return;
  }
  platform::Console& console = *platform::Installed().console;
  if (DoorSession.LocalOutputEnabled) {
    Interpreter interpreter(console);
    for (const char byte : text.View()) interpreter.Feed(byte);
    interpreter.Finish();
  }
  SendRemoteOnly(text, count);
  for (std::int16_t line = 0; line < count; ++line) {
    if (DoorSession.LocalOutputEnabled) console.WriteLineEnd();
  }
}

}  // namespace

void SendAnsi(const Text& text, std::int16_t count) {
  SendInterpreted<AnsiInterpreter>(text, count, GraphicsMode::Ansi);
}

void SendAvatar(const Text& text, std::int16_t count) {
  SendInterpreted<AvatarInterpreter>(text, count, GraphicsMode::Avatar);
}

}  // namespace kit
