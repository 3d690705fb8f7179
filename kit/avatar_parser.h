// Recognises AVATAR/0 codes and reports them to an executor.
#pragma once

#include <cstdint>

namespace kit {

// What an AVATAR/0 text asks of a screen, one call per recognised code.
class AvatarExecutor {
 public:
  virtual ~AvatarExecutor() = default;

  // A byte to show as it is; an unknown ^V code arrives as two of these.
  virtual void Print(char byte) = 0;
  // FF: attribute 3, then the window cleared.
  virtual void ClearScreen() = 0;
  // ^V 1 a.
  virtual void SetAttribute(std::uint8_t attribute) = 0;
  // ^V 2.
  virtual void Blink() = 0;
  // ^V 3, 4, 5, 6: one step.
  virtual void CursorUp() = 0;
  virtual void CursorDown() = 0;
  virtual void CursorLeft() = 0;
  virtual void CursorRight() = 0;
  // ^V 7.
  virtual void ClearToEndOfLine() = 0;
  // ^V 8 row column, passed column first as everywhere in the kit.
  virtual void PlaceCursor(std::uint8_t column, std::uint8_t row) = 0;
  // ^Y character count.
  virtual void Repeat(char character, std::uint8_t count) = 0;
};

// Fed one byte at a time; holds at most the operand bytes of one code. A code
// whose operands never come (the text ended first) is dropped: a terminal never
// shows those bytes either.
class AvatarParser {
 public:
  explicit AvatarParser(AvatarExecutor& executor) : executor_(executor) {}

  void Feed(char byte);
  // The text has ended: a cut code is dropped and the next byte starts afresh.
  void Finish() { state_ = State::Printing; }

 private:
  enum class State : std::uint8_t {
    Printing, LeadIn, Attribute, PlaceRow, PlaceColumn, RepeatCharacter, RepeatCount
  };

  void LeadInCode(char byte);

  AvatarExecutor& executor_;
  State state_ = State::Printing;
  std::uint8_t row_ = 0;
  char repeated_ = 0;
};

}  // namespace kit
