// Carries out ANSI and AVATAR codes on a PC console with the screen state they share.
#pragma once

#include <cstdint>
#include <span>

#include "kit/ansi_parser.h"
#include "kit/avatar_parser.h"
#include "platform/console.h"

namespace kit {

// What the codes remember between texts beyond the console itself: the bold and
// blink flags that the console's attribute bits 3 and 7 are assumed to carry,
// and the cursor position an ANSI "s" saved.
struct LocalScreenState {
  bool BoldOn = false;
  bool BlinkOn = false;
  std::uint8_t SavedCursorX = 1;
  std::uint8_t SavedCursorY = 1;
};

// Acts on the console and the state it is given and on nothing else. Colour
// lives in the console's current attribute; relative moves are clamped to the
// screen and a position outside the window is ignored, as the console does.
class ConsoleExecutor final : public AnsiExecutor, public AvatarExecutor {
 public:
  ConsoleExecutor(platform::Console& console, LocalScreenState& state)
      : console_(console), state_(state) {}

  // Both protocols.
  void Print(char byte) override;

  // ANSI.
  void CursorUp(std::uint8_t count) override;
  void CursorDown(std::uint8_t count) override;
  void CursorForward(std::uint8_t count) override;
  void CursorBack(std::uint8_t count) override;
  void CursorPosition(std::uint8_t column, std::uint8_t row) override;
  void EraseDisplay() override;
  void EraseLine() override;
  void SelectGraphicRendition(std::span<const std::uint8_t> values) override;
  void SaveCursor() override;
  void RestoreCursor() override;

  // AVATAR.
  void ClearScreen() override;
  void SetAttribute(std::uint8_t attribute) override;
  void Blink() override;
  void CursorUp() override;
  void CursorDown() override;
  void CursorLeft() override;
  void CursorRight() override;
  void ClearToEndOfLine() override;
  void PlaceCursor(std::uint8_t column, std::uint8_t row) override;
  void Repeat(char character, std::uint8_t count) override;

 private:
  void Apply(std::uint8_t value, std::uint8_t& foreground, std::uint8_t& background);
  void SetPlain(std::uint8_t foreground, std::uint8_t background,
                std::uint8_t& working_foreground, std::uint8_t& working_background);

  platform::Console& console_;
  LocalScreenState& state_;
};

}  // namespace kit
