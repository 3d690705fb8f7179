// Recognises the ANSI sequences the local console understands and reports them to an executor.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pascal_text.h"

namespace kit {

// What an ANSI text asks of a screen, one call per recognised piece. Counts and
// positions arrive already defaulted and cut to 8 bits, so an executor only acts.
class AnsiExecutor {
 public:
  virtual ~AnsiExecutor() = default;

  // A byte to show as it is, control characters included.
  virtual void Print(char byte) = 0;
  // Final A, B, C, D: move by count (0 moves nothing).
  virtual void CursorUp(std::uint8_t count) = 0;
  virtual void CursorDown(std::uint8_t count) = 0;
  virtual void CursorForward(std::uint8_t count) = 0;
  virtual void CursorBack(std::uint8_t count) = 0;
  // Final H or f: 1-based; 0 only when the sequence asked for a multiple of 256.
  virtual void CursorPosition(std::uint8_t column, std::uint8_t row) = 0;
  // Final J and K, whatever their parameter.
  virtual void EraseDisplay() = 0;
  virtual void EraseLine() = 0;
  // Final m: every parameter in order, each taken modulo 256; an empty one is 0.
  virtual void SelectGraphicRendition(std::span<const std::uint8_t> values) = 0;
  // Final s and u.
  virtual void SaveCursor() = 0;
  virtual void RestoreCursor() = 0;
};

// Fed one byte at a time. Only ESC "[" opens a sequence; every byte after it is
// a parameter byte until one of the finals ABCDHJKfmsu comes, so a sequence with
// another final runs on into the text. The parameter bytes are held as a Text:
// past 255 of them the rest are dropped, which bounds the memory whatever the
// input. A byte count or value never makes it loop or allocate.
class AnsiParser {
 public:
  explicit AnsiParser(AnsiExecutor& executor) : executor_(executor) {}

  void Feed(char byte);
  // The text has ended: what was held back is printed as it stood, and the next
  // byte starts afresh.
  void Finish();

 private:
  enum class State : std::uint8_t { Printing, Escape, Sequence };

  void Dispatch(char final_byte);
  void Move(void (AnsiExecutor::*move)(std::uint8_t));
  void Position();
  void Rendition();

  AnsiExecutor& executor_;
  State state_ = State::Printing;
  platform::Text parameters_;
};

}  // namespace kit
