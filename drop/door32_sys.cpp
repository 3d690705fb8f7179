// DOOR32.SYS's lines into the drop file's value.
#include "drop/door32_sys.h"

#include <charconv>
#include <cstdint>

namespace drop {
namespace {

// What a remote session shows as its rate when the BBS wrote none.
constexpr std::int32_t kRateWhenNoneWritten = 38400;

// Blanks are trimmed at both ends and one leading plus is dropped, since from_chars takes no plus
// sign. The rest must then be a number to its last character: " +12 " gives 12, while "12x", an
// empty line or a value beyond 32 bits gives 0.
std::int32_t Number(const Text& line) {
  std::string_view text = line.View();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

// Codes without a case keep their low 8 bits, so 2 stays 2.
std::uint8_t GraphicsValue(std::int32_t emulation) {
  switch (emulation) {
    case 1:
    case 3:  // RIP terminals understand ANSI
    case 4:  // MaxGraphics is ANSI with extensions
      return 1;
    default:
      return static_cast<std::uint8_t>(emulation);
  }
}

}  // namespace

bool IsDoor32Name(std::string_view upper_name) { return upper_name == kDoor32FileName; }

DropFile ParseDoor32Sys(std::span<const Text> lines) {
  // Line numbers count from 1, as in the format; a number past the end gives an empty text, so a
  // short file needs no checks below.
  const auto line = [&](std::size_t number) -> Text { return number <= lines.size() ? lines[number - 1] : Text(); };
  DropFile values;
  values.Comm = Number(line(1));
  values.CommHandle = Number(line(2));
  values.CommHandleText = line(2);
  const std::int32_t rate = Number(line(3));
  values.BoardName = line(4);
  values.UserName = line(6);
  values.UserAlias = line(7);
  values.MinutesLeft = Number(line(9));
  values.GraphicsMode = GraphicsValue(Number(line(10)));
  values.Node = Number(line(11));

  values.ComPort = 1;
  values.BaudRateOnALine = rate > 0 ? rate : kRateWhenNoneWritten;
  // This tests the rate as read, not the fallback above: comm type 2 with rate 0 gives BaudRate 0
  // and BaudRateOnALine 38400, while a rate of -1 gives 38400 in both.
  const bool local = values.Comm == kLocal || rate == 0;
  values.BaudRate = local ? 0 : values.BaudRateOnALine;
  return values;
}

}  // namespace drop
