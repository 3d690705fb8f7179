// The output channel: text to the local console and the FOSSIL port, clearing, the cursor.
#include "kit/output.h"

#include <algorithm>
#include <cstdint>

#include "kit/door_session.h"
#include "kit/fossil_port.h"
#include "kit/session_encoder.h"
#include "kit/status_line.h"
#include "platform/services.h"

namespace kit {
namespace {

// Carries text, line ends, clearing and cursor moves to the local console and the caller. Text for
// both sides goes through SendText, which splits it into characters and applies each side's
// switch. ClearScreen and MoveCursor instead act on the console directly and send the caller the
// code that SessionEncoder supplies, by way of SendRemoteOnly. MoveCursorBy is local only and
// needs no open session.
constexpr char kBell = 7;

// A local session (rate 0) never touches the driver.
void SendRemoteChar(char character) {
  if (!DoorSession.RemoteOutputEnabled || DoorSession.BaudRate == 0) return;
  platform::Installed().fossil->Transmit(FossilPort(), static_cast<std::uint8_t>(character));
}

}  // namespace

void SendText(const Text& text) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  platform::Console& console = *platform::Installed().console;
  for (const char character : text.View()) {
    // LocalBell silences BEL on this side only; the character is still sent to the caller below.
    if (DoorSession.LocalOutputEnabled && (character != kBell || DoorSession.LocalBell)) {
      console.WriteChar(character);
    }
    SendRemoteChar(character);
  }
}

void SendLine(const Text& text, std::int16_t count) {
  SendText(text);
  platform::Console& console = *platform::Installed().console;
  for (std::int16_t i = 0; i < count; ++i) {
    if (DoorSession.LocalOutputEnabled) console.WriteLineEnd();
    SendRemoteChar('\r');
    SendRemoteChar('\n');
  }
}

// Works by switching LocalOutputEnabled off around SendLine, so terminal codes do not appear as
// characters on the console. The earlier value is put back rather than true, which keeps the
// console off for a program that had turned it off.
void SendRemoteOnly(const Text& text, std::int16_t count) {
  const bool local_output = DoorSession.LocalOutputEnabled;
  DoorSession.LocalOutputEnabled = false;
  SendLine(text, count);
  DoorSession.LocalOutputEnabled = local_output;
}

void ClearScreen() {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  platform::Installed().console->ClearWindow();
  const Text code = SessionEncoder().Clear();
  // A mode value without codes gives an empty text here: the console is cleared and the caller is
  // sent nothing.
  if (!code.Empty()) SendRemoteOnly(code, 0);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  const Codes codes = SessionEncoder().CursorTo(column, row);
  // Checked before either side is touched, so a refused move leaves both cursors where they were.
  // Proceeds sets DoorError only for NotInThisMode; NoMode returns quietly.
  if (!Proceeds(codes.fit)) return;
  SendRemoteOnly(codes.bytes, 0);
  platform::Installed().console->PlaceCursor(column, row);
}

void MoveCursorBy(std::uint8_t count, char direction) {
  if (!MoveCursorBy(*platform::Installed().console, count, direction)) {
    DoorSession.DoorError = DoorError::BadDirection;
  }
}

bool MoveCursorBy(platform::Console& console, std::uint8_t count, char direction) {
  // Signed 16-bit, so that a move past the edge goes negative instead of wrapping as a byte would:
  // column 5 moved left by 10 gives -5, which the clamp turns into 1. Column 78 moved right by 5
  // gives 83, held to 80.
  std::int16_t column = console.CursorColumn();
  std::int16_t row = console.CursorRow();
  bool known = true;
  switch (direction) {
    case 'U':
    case 'u':
      row = static_cast<std::int16_t>(row - count);
      break;
    case 'D':
    case 'd':
      row = static_cast<std::int16_t>(row + count);
      break;
    case 'L':
    case 'l':
      column = static_cast<std::int16_t>(column - count);
      break;
    case 'R':
    case 'r':
      column = static_cast<std::int16_t>(column + count);
      break;
    default:
      // Row and column keep the values just read, so the placing below does not shift the cursor.
      known = false;
      break;
  }
  column = std::clamp<std::int16_t>(column, 1, platform::kScreenColumns);
  row = std::clamp<std::int16_t>(row, 1, platform::kScreenRows);
  console.PlaceCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
  return known;
}

}  // namespace kit
