// Reading DOOR32.SYS into plain values; what they do to a session is decided elsewhere.
#include "platform/door32_sys.h"

#include <array>
#include <charconv>

#include "platform/files.h"

namespace platform {
namespace {

// Turns the text of a DOOR32.SYS into a plain struct in two stages. ReadDoor32Sys fetches the
// lines through TextFile and hands them to ParseDoor32Sys, which also works on lines from
// elsewhere and passes the numeric ones through Number.
std::int32_t Number(const Text& line) {
  std::string_view text = line.View();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so "+5" needs its sign removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole line: "12abc" stops at the a and gives 0, as does a value too
  // large for 32 bits.
  if (text.empty() || problem != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

Door32Sys ParseDoor32Sys(std::span<const Text> lines) {
  const auto line = [&](std::size_t number) -> Text { return number <= lines.size() ? lines[number - 1] : Text(); };
  Door32Sys values;
  values.Comm = Number(line(1));
  values.CommHandle = Number(line(2));
  values.CommHandleText = line(2);
  values.BaudRate = Number(line(3));
  values.BbsName = line(4);
  values.UserRecord = Number(line(5));
  values.RealName = line(6);
  values.Handle = line(7);
  values.SecurityLevel = Number(line(8));
  values.MinutesLeft = Number(line(9));
  values.Emulation = Number(line(10));
  values.Node = Number(line(11));
  return values;
}

LineRead ReadDoor32Sys(std::string_view dos_name, Door32Sys& values) {
  TextFile file;
  if (const DosError error = file.OpenRead(dos_name); error != DosError::Ok) return error;
  std::array<Text, kDoor32LineCount> lines;
  for (Text& line : lines) {
    // At the end of the file ReadLine still answers Ok with an empty line, so a short file passes
    // here.
    if (const LineRead read = file.ReadLine(line); read != DosError::Ok) return read;
  }
  if (const DosError error = file.Close(); error != DosError::Ok) return error;
  // Assigned only after the close succeeded, so a failure leaves the caller's values alone.
  values = ParseDoor32Sys(lines);
  return DosError::Ok;
}

}  // namespace platform
