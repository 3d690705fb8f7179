// Colour selection: the console attribute and the ANSI or AVATAR code for the caller.
#include "kit/colour.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/door_session.h"
#include "kit/kit_constants.h"
#include "kit/output.h"
#include "kit/status_line.h"
#include "platform/services.h"

namespace kit {
namespace {

// PC colour order to ANSI. Light grey names its 37 too: a terminal's default
// foreground after the reset is light grey only on some terminals.
constexpr std::array<std::string_view, 16> kAnsiForeground = {
    "0;30;", "0;34;", "0;32;", "0;36;", "0;31;", "0;35;", "0;33;", "0;37;",
    "1;30;", "1;34;", "1;32;", "1;36;", "1;31;", "1;35;", "1;33;", "1;37;",
};
constexpr std::array<std::string_view, 8> kAnsiBackground = {
    "40", "44", "42", "46", "41", "45", "43", "47",
};

constexpr std::uint8_t kBlink = 128;
constexpr char kAvatarSetAttribute = 1;
constexpr char kAvatarBlinkOn = 2;

// Takes the blink bit off the colour and notes it in BlinkOn. 128 alone is
// background 8 without blink.
std::uint8_t TakeBlink(std::uint8_t colour) {
  DoorSession.BlinkOn = colour > kBlink;
  return DoorSession.BlinkOn ? static_cast<std::uint8_t>(colour - kBlink) : colour;
}

std::uint8_t SendAnsiColour(std::uint8_t colour) {
  PascalText<15> sequence("\033[");
  if (DoorSession.BlinkOn) sequence += "0;";
  const std::uint8_t plain = TakeBlink(colour);
  const auto foreground = static_cast<std::uint8_t>(plain % 16);
  const auto background = static_cast<std::uint8_t>(plain / 16);
  if (DoorSession.CurrentForeground != foreground) sequence += kAnsiForeground[foreground];
  if (background < kAnsiBackground.size()) sequence += kAnsiBackground[background];
  if (DoorSession.BlinkOn) sequence += ";5";
  sequence += "m";
  SendRemoteOnly(sequence, 0);
  return foreground;
}

std::uint8_t SendAvatarColour(std::uint8_t colour) {
  const std::uint8_t plain = TakeBlink(colour);
  Text code;
  code += kAvatarLeadIn;
  code += kAvatarSetAttribute;
  code += static_cast<char>(plain);
  SendRemoteOnly(code, 0);
  if (DoorSession.BlinkOn) {
    Text blink;
    blink += kAvatarLeadIn;
    blink += kAvatarBlinkOn;
    SendRemoteOnly(blink, 0);
  }
  return static_cast<std::uint8_t>(plain % 16);
}

}  // namespace

void SetColour(std::uint8_t colour) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  std::uint8_t foreground = 0;
  switch (DoorSession.GraphicsMode) {
    case GraphicsMode::Plain:
      DoorSession.DoorError = DoorError::NotInThisMode;
      return;
    case GraphicsMode::Ansi:
      foreground = SendAnsiColour(colour);
      break;
    case GraphicsMode::Avatar:
      foreground = SendAvatarColour(colour);
      break;
    default:
      return;
  }
  DoorSession.CurrentForeground =
      static_cast<std::uint8_t>(foreground + (DoorSession.BlinkOn ? kBlink : 0));
  platform::Installed().console->SetAttribute(colour);
}

void SetBackground(std::uint8_t background) {
  const auto colour = static_cast<std::uint16_t>(background * 16 + DoorSession.CurrentForeground);
  SetColour(static_cast<std::uint8_t>(colour & 0xFF));
}

}  // namespace kit
