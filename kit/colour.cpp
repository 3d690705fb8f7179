// Colour selection: the console attribute, and the session encoder's code for the caller.
#include "kit/colour.h"

#include <cstdint>

#include "kit/door_session.h"
#include "kit/output.h"
#include "kit/session_encoder.h"
#include "kit/status_line.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr std::uint8_t kBlink = 128;

}  // namespace

void SetColour(std::uint8_t colour) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  // The encoder needs the blink and foreground from before this change, so the code is built
  // before either field is updated.
  const Codes codes = SessionEncoder().Colour(colour, {DoorSession.BlinkOn, DoorSession.CurrentForeground});
  if (!Proceeds(codes.fit)) return;
  const SplitColour split = SplitBlink(colour);
  DoorSession.BlinkOn = split.blink;
  SendRemoteOnly(codes.bytes, 0);
  // Blink stays with the foreground: 158 stores 14 + 128 = 142. No plain foreground equals that,
  // so the ANSI encoder names the foreground again after the reset that ends blinking.
  DoorSession.CurrentForeground =
      static_cast<std::uint8_t>(split.colour % 16 + (split.blink ? kBlink : 0));
  platform::Installed().console->SetAttribute(colour);
}

void SetBackground(std::uint8_t background) {
  // With 142 current, background 2 gives 32 + 142 = 174, which keeps the blink.
  const auto colour = static_cast<std::uint16_t>(background * 16 + DoorSession.CurrentForeground);
  SetColour(static_cast<std::uint8_t>(colour & 0xFF));
}

}  // namespace kit
