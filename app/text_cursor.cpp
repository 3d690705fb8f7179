// The application's text and cursor helpers.
#include "app/text_cursor.h"

#include <string>

#include "platform/files.h"
#include "platform/services.h"

namespace app {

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
  for (int spaces = (width - text.Length()) / 2; spaces > 0; --spaces) result.Append(' ');
  result.Append(text);
  return result;
}

Text RepeatText(const Text& text, std::int16_t count) {
  Text result;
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
