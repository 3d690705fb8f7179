// Reading a drop file once into its value, and the table of the formats.
#include "drop/drop_file.h"

#include <array>
#include <vector>

#include "drop/door32_sys.h"
#include "drop/dorinfo.h"
#include "platform/files.h"
#include "platform/process.h"

namespace drop {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Order matters: RowOf falls back on the first row, FormatNamed returns the first match, and the
// directory search tries the other formats in this order.
constexpr std::array kFormats{
    FormatRow{Format::Dorinfo, "DORINFO<x>.DEF", IsDorinfoName, kDorinfoLineCount, ParseDorinfo, true, false,
              "Close"},
    FormatRow{Format::Door32, kDoor32FileName, IsDoor32Name, kDoor32LineCount, ParseDoor32Sys, false, true,
              "ReadLn"},
};

bool IsMissing(platform::DosError error) {
  using platform::DosError;
  return error == DosError::FileNotFound || error == DosError::PathNotFound || error == DosError::AccessDenied ||
         error == DosError::InvalidDrive;
}

}  // namespace

std::span<const FormatRow> Formats() { return kFormats; }

const FormatRow& RowOf(Format format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return row;
  }
  return kFormats.front();
}

// The row lives in the static table, so the pointer stays valid for the whole run.
const FormatRow* FormatNamed(std::string_view file_name) {
  const std::string upper = Upper(file_name);
  for (const FormatRow& row : kFormats) {
    if (row.named(upper)) return &row;
  }
  return nullptr;
}

DropFile ReadDropFile(Format format, std::string_view name) {
  const FormatRow& row = RowOf(format);
  DropFile value;
  // Stamps the format, name and outcome last, because parse returns a fresh DropFile that replaces
  // the whole value; anything set before it would be lost.
  const auto finished = [&](Reading reading) {
    value.format = format;
    value.name = std::string(name);
    value.reading = reading;
    return value;
  };
  const auto failed = [&](platform::DosError error, std::string_view operation) {
    value.error = error;
    value.failed_place = platform::Place(operation, name);
    return finished(Reading::Failed);
  };

  platform::TextFile file;
  if (const platform::DosError error = file.OpenRead(name); error != platform::DosError::Ok) {
    // DORINFO's row has this flag off, so each open failure there ends as NotOpened. For
    // DOOR32.SYS an error outside IsMissing's four becomes Failed, placed under "ReadLn".
    if (row.only_missing_unopened && !IsMissing(error)) return failed(error, "ReadLn");
    value.error = error;
    return finished(Reading::NotOpened);
  }
  std::vector<Text> lines;
  lines.reserve(row.line_count);
  // Nothing here tests for the end of the text: the loop ends at the full count, an overlong line
  // or a read error.
  while (lines.size() < row.line_count) {
    Text line;
    const platform::LineRead read = file.ReadLine(line);
    if (read == platform::kLineTooLong) {
      if (row.line_by_line) value = row.parse(lines);
      // Nothing is taken from the file, so a failing close changes nothing.
      (void)file.Close();
      return finished(Reading::Malformed);
    }
    if (read.Error() != platform::DosError::Ok) return failed(read.Error(), "ReadLn");
    lines.push_back(line);
  }
  // Parsing waits for a good close, so a failing one returns the error with no session fields
  // filled in.
  if (const platform::DosError error = file.Close(); error != platform::DosError::Ok) {
    return failed(error, row.close_operation);
  }
  value = row.parse(lines);
  return finished(Reading::Read);
}

}  // namespace drop
