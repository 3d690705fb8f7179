// The application's screen helpers.
#include "app/text_cursor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "kit/ansi_avatar.h"
#include "kit/colour.h"
#include "kit/output.h"
#include "kit/session_encoder.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/services.h"

namespace app {

// Sends text to both sides through the kit and reads or shapes the local console's cursor. Plain
// writes go straight to the kit, while the InRows writes cut a text at the window's right edge and
// call PlaceAfterWrap after each full row. They rely on the local cursor having moved by the time
// a send returns, since its column and row are read back for the next step.
void Say(const Text& text) { kit::SendText(text); }
void SayLine(const Text& text) { kit::SendLine(text, 1); }
void SayAnsi(const Text& text) { kit::SendAnsi(text, 1); }

void SayInRows(const Text& text) {
  // The cast matters where char is signed: CP437 bytes from 128 up would be negative and count as
  // control bytes.
  const bool printable = std::ranges::none_of(text.View(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
  if (!kit::SessionEncoder().NamesPlaceAfterWrap() || !printable) {
    Say(text);
    return;
  }
  const platform::Console& console = *platform::Installed().console;
  std::string_view rest = text.View();
  while (!rest.empty()) {
    const int width = console.WindowRight() - console.WindowLeft() + 1;
    // Columns count from 1: in a window 80 wide with the cursor at column 71, the first piece is
    // 80 - 71 + 1 = 10 characters. The floor of 1 keeps the loop moving if the cursor stands past
    // the edge.
    const auto room = static_cast<std::size_t>(std::max(1, width - console.CursorColumn() + 1));
    const std::string_view piece = rest.substr(0, room);
    Say(Text(piece));
    rest.remove_prefix(piece.size());
    if (piece.size() == room) PlaceAfterWrap();
  }
}

void ColourSay(std::uint8_t colour, const Text& text) {
  kit::SetColour(colour);
  Say(text);
}

void ColourSayInRows(std::uint8_t colour, const Text& text) {
  kit::SetColour(colour);
  SayInRows(text);
}

void ColourSayLineInRows(std::uint8_t colour, const Text& text) {
  ColourSayInRows(colour, text);
  SayLine("");
}

// The local cursor is window-relative, as are the rows the door sends.
void PlaceAfterWrap() {
  if (!kit::SessionEncoder().NamesPlaceAfterWrap()) return;
  const platform::Console& console = *platform::Installed().console;
  kit::MoveCursor(console.CursorColumn(), console.CursorRow());
}

std::uint8_t GetVideoMode() { return platform::Installed().console->VideoMode(); }

void HideCursor() { platform::Installed().console->SetCursorShape(0x20, 0); }

void ShowCursor() {
  const std::uint8_t mode = GetVideoMode();
  platform::Console& console = *platform::Installed().console;
  if (mode <= 3) {
    console.SetCursorShape(6, 7);
  } else if (mode == 7) {
    console.SetCursorShape(12, 13);
  } else {
    console.SetCursorShape(1, 13);
  }
}

Text PadTo(const Text& text, std::int16_t width) {
  Text result = text;
  for (int missing = width - text.Length(); missing > 0; --missing) result.Append(' ');
  return result;
}

Text CentreIn(const Text& text, std::int16_t width) {
  Text result;
  // Three characters in a width of 10 get 7 / 2 = 3 spaces; a text wider than `width` gets none.
  for (int spaces = (width - text.Length()) / 2; spaces > 0; --spaces) result.Append(' ');
  result.Append(text);
  return result;
}

Text RepeatText(const Text& text, std::int16_t count) {
  Text result;
  // An empty text never reaches the capacity, so `count` alone ends the loop then.
  for (std::int16_t i = 0; i < count && result.Length() < Text::kCapacity; ++i) {
    result.Append(text);
  }
  return result;
}

Text NumberText(std::uint16_t value) { return Text(std::to_string(value)); }

bool FileExists(const Text& name) {
  if (name.Empty()) return false;
  platform::RecordFile file;
  if (file.Open(name.View(), 128) != platform::DosError::Ok) return false;
  return file.Close() == platform::DosError::Ok;
}

}  // namespace app
