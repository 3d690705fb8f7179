// A drop file as read: one plain value, read once per run, and the formats the door reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/pascal_text.h"

namespace drop {

using platform::PascalText;
using platform::Text;

enum class Format : std::uint8_t { Dorinfo, Door32 };

// How the reading went.
enum class Reading : std::uint8_t {
  Read,       // every line the format has, missing ones as empty
  NotOpened,  // `error` says why; as good as no drop file
  Malformed,  // a line runs on past platform::kLongestLine: no drop file at all
  Failed,     // a read or close failed after the open: `error` at `failed_place`
};

// DOOR32.SYS's comm types (line 1).
enum CommType : std::int32_t { kLocal = 0, kSerial = 1, kTelnet = 2 };

struct DropFile {
  Format format = Format::Dorinfo;
  std::string name;  // as opened, whole: a host path may be longer than a text holds
  Reading reading = Reading::NotOpened;
  platform::DosError error = platform::DosError::Ok;  // NotOpened, Failed
  std::string failed_place;  // Failed: the I/O error exit's PLACE, "ReadLn(name)"
  // Set by start-up, which found the file: losing it is news to the sysop.
  bool chosen = false;
  // Set by start-up: the caller's line was given (option or environment), so
  // a file that says local still makes the session remote.
  bool line_given = false;

  // The session's fields as the door takes them.
  std::int32_t ComPort = 0;
  std::int32_t BaudRate = 0;           // with no line given; 0 is a local session
  std::int32_t BaudRateOnALine = 0;    // with a line given
  PascalText<35> UserName;             // as written; the kit puts it in proper case
  PascalText<35> UserAlias;            // empty: the name
  std::uint8_t GraphicsMode = 0;       // 0 plain, 1 ANSI, 2 AVATAR, others as read
  std::int32_t MinutesLeft = 0;

  // For a BBS store that has no names of its own; none where the file does not say.
  std::optional<Text> BoardName;
  std::optional<Text> SysopName;

  // DOOR32.SYS's caller's line and node; a line that is no number reads as 0.
  std::int32_t Comm = kLocal;
  std::int32_t CommHandle = 0;  // the serial or socket handle the door inherits
  Text CommHandleText;          // line 2 as written, for a handle that is no number
  std::int32_t Node = 0;
};

// One row a format: a new format is its parser and its row.
struct FormatRow {
  Format format;
  std::string_view title;  // as a sysop knows the files: "DORINFO<x>.DEF", "DOOR32.SYS"
  // Whether a file's name, in upper case, is one this format's files have.
  bool (*named)(std::string_view upper_name);
  std::size_t line_count;  // the lines read; a thirteenth is never looked at
  // The lines read whole, in order, to what they say. Pure.
  DropFile (*parse)(std::span<const Text> lines);
  // Taken line by line, as DOS doors read it: a file cut short by a malformed
  // line still names its board and sysop from the lines before it.
  bool line_by_line;
  // Only a missing or refused file counts as not opened; any other failure to
  // open it (a socket, a device that does not answer) is the I/O error exit's.
  bool only_missing_unopened;
  // The I/O error exit's operation for a failing close.
  std::string_view close_operation;
};

std::span<const FormatRow> Formats();
const FormatRow& RowOf(Format format);
// The row whose files are named so (any case), or null.
const FormatRow* FormatNamed(std::string_view file_name);

// Reads the file `name` (a DOS-style name, as platform::TextFile takes it) once,
// as `format`: a line ends at CR, CR LF or LF, Ctrl-Z ends the text, and each
// line is read up to 255 bytes. Never ends the process: a failure is in the value.
DropFile ReadDropFile(Format format, std::string_view name);

}  // namespace drop
