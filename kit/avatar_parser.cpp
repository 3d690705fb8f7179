// Turns AVATAR/0 text into executor calls: the code rules only, no screen.
#include "kit/avatar_parser.h"

#include "kit/kit_constants.h"

namespace kit {
namespace {

constexpr char kFormFeed = '\x0c';
constexpr char kRepeat = '\x19';

}  // namespace

// Operands arrive one per call, so state_ says what the next byte means. For ^V 8 5 10, row_ holds
// 5 until the 10 arrives, then PlaceCursor gets column 10, row 5.
void AvatarParser::Feed(char byte) {
  const auto code = static_cast<std::uint8_t>(byte);
  switch (state_) {
    case State::Printing:
      if (byte == kFormFeed) {
        executor_.ClearScreen();
      } else if (byte == kAvatarLeadIn) {
        state_ = State::LeadIn;
      } else if (byte == kRepeat) {
        state_ = State::RepeatCharacter;
      } else {
        executor_.Print(byte);
      }
      return;
    case State::LeadIn:
      // The reset must come before LeadInCode, which may itself move on to Attribute or PlaceRow;
      // done afterwards, it would lose the operands.
      state_ = State::Printing;
      LeadInCode(byte);
      return;
    case State::Attribute:
      state_ = State::Printing;
      // Operands are taken raw in this state, so a 12 here is a colour and clears nothing.
      executor_.SetAttribute(code);
      return;
    case State::PlaceRow:
      row_ = code;
      state_ = State::PlaceColumn;
      return;
    case State::PlaceColumn:
      state_ = State::Printing;
      executor_.PlaceCursor(code, row_);
      return;
    case State::RepeatCharacter:
      repeated_ = byte;
      state_ = State::RepeatCount;
      return;
    case State::RepeatCount:
      state_ = State::Printing;
      executor_.Repeat(repeated_, code);
      return;
  }
}

void AvatarParser::LeadInCode(char byte) {
  switch (static_cast<std::uint8_t>(byte)) {
    case 1: state_ = State::Attribute; return;
    case 2: executor_.Blink(); return;
    case 3: executor_.CursorUp(); return;
    case 4: executor_.CursorDown(); return;
    case 5: executor_.CursorLeft(); return;
    case 6: executor_.CursorRight(); return;
    case 7: executor_.ClearToEndOfLine(); return;
    case 8: state_ = State::PlaceRow; return;
    default:
      // The second byte is printed, not fed back in: FF after ^V does not clear the screen.
      executor_.Print(kAvatarLeadIn);
      executor_.Print(byte);
      return;
  }
}

}  // namespace kit
