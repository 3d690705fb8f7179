// The local console's side of the ANSI and AVATAR codes.
#include "kit/console_executor.h"

#include <array>

#include "kit/output.h"

namespace kit {
namespace {

// ANSI numbers its colours red-first, the PC blue-first.
constexpr std::array<std::uint8_t, 8> kPcColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kBoldBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kAvatarClearAttribute = 3;

}  // namespace

void ConsoleExecutor::Print(char byte) { console_.WriteChar(byte); }

void ConsoleExecutor::CursorUp(std::uint8_t count) { MoveCursorBy(console_, count, 'U'); }
void ConsoleExecutor::CursorDown(std::uint8_t count) { MoveCursorBy(console_, count, 'D'); }
void ConsoleExecutor::CursorForward(std::uint8_t count) { MoveCursorBy(console_, count, 'R'); }
void ConsoleExecutor::CursorBack(std::uint8_t count) { MoveCursorBy(console_, count, 'L'); }

void ConsoleExecutor::CursorPosition(std::uint8_t column, std::uint8_t row) {
  console_.PlaceCursor(column, row);
}

void ConsoleExecutor::EraseDisplay() { console_.ClearWindow(); }
void ConsoleExecutor::EraseLine() { console_.ClearToEndOfLine(); }

// Bold and blink live in the attribute's bits 3 and 7 while their flags are
// set. They are taken out and put back as bits, not by subtracting and adding,
// so a colour chosen elsewhere that already had (or lacked) those bits never
// carries into or borrows from the background.
void ConsoleExecutor::SelectGraphicRendition(std::span<const std::uint8_t> values) {
  // Worked through for "0;1;33;44": 0 gives foreground 7 on background 0 and clears both flags, 1
  // sets BoldOn, 33 makes the foreground 6 and 44 the background 1. That is 1 * 16 + 6 = 22, and
  // the bold bit makes it 30.
  std::uint8_t attribute = console_.Attribute();
  if (state_.BlinkOn) attribute = static_cast<std::uint8_t>(attribute & ~kBlinkBit);
  if (state_.BoldOn) attribute = static_cast<std::uint8_t>(attribute & ~kBoldBit);
  std::uint8_t foreground = attribute % 16;
  // When BlinkOn is false, a bit 7 already in the attribute counts as part of the background here
  // and lasts until a value replaces the background.
  std::uint8_t background = attribute / 16;

  // Values act from left to right, but bold and blink only set flags that are merged in after the
  // loop. So "1;33" and "33;1" give the same colour, while "1;0" ends without bold.
  for (const std::uint8_t value : values) Apply(value, foreground, background);

  attribute = static_cast<std::uint8_t>(background * 16 + foreground);
  if (state_.BoldOn) attribute = static_cast<std::uint8_t>(attribute | kBoldBit);
  if (state_.BlinkOn) attribute = static_cast<std::uint8_t>(attribute | kBlinkBit);
  console_.SetAttribute(attribute);
}

void ConsoleExecutor::Apply(std::uint8_t value, std::uint8_t& foreground, std::uint8_t& background) {
  switch (value) {
    case 0: SetPlain(7, 0, foreground, background); return;
    case 1: state_.BoldOn = true; return;
    case 4: foreground = 4; return;  // red on the PC, not underline
    case 5: state_.BlinkOn = true; return;
    // A fixed black on light grey, not a swap of the current two colours, which are lost.
    case 7: SetPlain(0, 7, foreground, background); return;
    case 8: SetPlain(0, 0, foreground, background); return;
    default: break;
  }
  // Values outside both ranges and the cases above, such as 22 or 39, change nothing.
  if (value >= 30 && value <= 37) foreground = kPcColourOfAnsi[value - 30];
  if (value >= 40 && value <= 47) background = kPcColourOfAnsi[value - 40];
}

// Also drops both flags, so a bold or blink set earlier in the same sequence is gone too.
void ConsoleExecutor::SetPlain(std::uint8_t foreground, std::uint8_t background,
                               std::uint8_t& working_foreground, std::uint8_t& working_background) {
  working_foreground = foreground;
  working_background = background;
  state_.BoldOn = false;
  state_.BlinkOn = false;
}

// There is one saved place, and a second save overwrites it. It is kept in state_, not in this
// object, so it can outlive the executor.
void ConsoleExecutor::SaveCursor() {
  state_.SavedCursorX = console_.CursorColumn();
  state_.SavedCursorY = console_.CursorRow();
}

void ConsoleExecutor::RestoreCursor() { console_.PlaceCursor(state_.SavedCursorX, state_.SavedCursorY); }

void ConsoleExecutor::ClearScreen() {
  console_.SetAttribute(kAvatarClearAttribute);
  console_.ClearWindow();
}

// The byte replaces the whole attribute, bits 3 and 7 included, while the flags in state_ stay as
// they were.
void ConsoleExecutor::SetAttribute(std::uint8_t attribute) { console_.SetAttribute(attribute); }

void ConsoleExecutor::Blink() {
  state_.BlinkOn = true;
  // Adding 128 twice would overflow the byte and turn blink off again: 7 becomes 135, and a second
  // ^V 2 leaves it at 135.
  if (console_.Attribute() < kBlinkBit) {
    console_.SetAttribute(static_cast<std::uint8_t>(console_.Attribute() + kBlinkBit));
  }
}

void ConsoleExecutor::CursorUp() { MoveCursorBy(console_, 1, 'U'); }
void ConsoleExecutor::CursorDown() { MoveCursorBy(console_, 1, 'D'); }
void ConsoleExecutor::CursorLeft() { MoveCursorBy(console_, 1, 'L'); }
void ConsoleExecutor::CursorRight() { MoveCursorBy(console_, 1, 'R'); }

void ConsoleExecutor::ClearToEndOfLine() { console_.ClearToEndOfLine(); }

void ConsoleExecutor::PlaceCursor(std::uint8_t column, std::uint8_t row) {
  console_.PlaceCursor(column, row);
}

void ConsoleExecutor::Repeat(char character, std::uint8_t count) {
  // The character goes straight to the console and not through the parser, so a repeated ^V or FF
  // starts no code. A count of 0 writes nothing, and at 255 the loop ends before i can wrap.
  for (std::uint8_t i = 0; i < count; ++i) console_.WriteChar(character);
}

}  // namespace kit
