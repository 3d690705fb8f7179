// DORINFO<x>.DEF's lines into the drop file's value.
#include "drop/dorinfo.h"

#include <cstdint>

#include "platform/number_text.h"

namespace drop {
namespace {

constexpr std::size_t kPortDigitIndex = 3;  // "COM2": only the fourth character counts

}  // namespace

bool IsDorinfoName(std::string_view upper_name) {
  // The fixed parts take 11 characters, so 12 to 14 leaves one to three between them;
  // "DORINFO.DEF" is refused. The drop-file search cuts out that middle by position and relies on
  // this.
  return upper_name.size() >= 12 && upper_name.size() <= 14 && upper_name.starts_with("DORINFO") &&
         upper_name.ends_with(".DEF");
}

DropFile ParseDorinfo(std::span<const Text> lines) {
  const auto line = [&](std::size_t number) -> Text { return number <= lines.size() ? lines[number - 1] : Text(); };
  const auto number = [](const Text& text) { return platform::LongFromText(text.View()); };
  DropFile values;
  // With fewer than three lines both names stay unset, which differs from being set to an empty
  // text.
  if (lines.size() >= 3) {
    values.BoardName = line(1);
    Text sysop = line(2);
    if (!line(3).Empty()) sysop.Append(" ").Append(line(3));
    values.SysopName = sysop;
  }
  const Text port = line(4);
  // The length is checked first because substr throws when it starts past the end. "COM2" gives 2,
  // "COM12" gives 1 and "COM" gives 0.
  values.ComPort = port.Length() > kPortDigitIndex ? number(Text(port.View().substr(kPortDigitIndex, 1))) : 0;

  Text rate = line(5);
  // "19200 BAUD" becomes "19200"; a line without a space is kept whole.
  if (const std::size_t space = rate.View().find(' '); space != std::string_view::npos) rate.Truncate(space);
  values.BaudRate = number(rate);
  values.BaudRateOnALine = values.BaudRate;

  PascalText<35> name = line(7);
  // The blank is added only with a last name, so a single name gets none at its end.
  if (const Text last_name = line(8); !last_name.Empty()) name = name + ' ' + last_name;
  values.UserName = name;

  values.GraphicsMode = static_cast<std::uint8_t>(number(line(10)));
  values.MinutesLeft = number(line(12));
  return values;
}

}  // namespace drop
