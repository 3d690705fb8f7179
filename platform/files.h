// DOS-style files: text and record files, open mode, drives and directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/pascal_text.h"

namespace platform {

// A text line longer than this marks a malformed file.
constexpr std::size_t kLongestLine = 64 * 1024;

// What reading text lines comes to: a DOS error (Ok when read), or kLineTooLong.
// Only a DOS error can reach the I/O error exit, so a caller asks for
// kLineTooLong first and then checks Error().
class [[nodiscard]] LineRead {
 public:
  // Implicit: each DOS error is an outcome of a read as it stands.
  constexpr LineRead(DosError error) : error_(error) {}
  // The value kLineTooLong names.
  static constexpr LineRead TooLong() {
    LineRead read(DosError::Ok);
    read.too_long_ = true;
    return read;
  }
  // Ok for kLineTooLong, which has no DOS number.
  constexpr DosError Error() const { return error_; }
  friend constexpr bool operator==(LineRead, LineRead) = default;

 private:
  DosError error_ = DosError::Ok;
  bool too_long_ = false;
};

// Not a DOS error: a line of a text file runs on past kLongestLine bytes, so the
// file is no text file at all (a device, a binary, a link to /dev/zero). DOS
// never meets it, so it has no number and equals no DosError.
inline constexpr LineRead kLineTooLong = LineRead::TooLong();

// What the host said when a file operation last failed: the name and the reason
// a sysop needs beside the I/O error exit's DOS number. Kept as errno is kept:
// each failure replaces it, a success leaves it.
struct FileFault {
  DosError error = DosError::Ok;
  std::string dos_name;     // as the door named it; empty for a read or write
  std::string host_path;    // the host name tried; empty when none was reached
  int host_errno = 0;       // 0: the host reported none (a record cut short, a drive)
  char drive = 0;           // for InvalidDrive: the letter no DOOR_DRIVE_x maps
  std::string taken_from;   // for a relative host_path: the current directory then
  bool from_start_directory = false;  // taken_from is where the door was started

  // One line for the sysop: the host name, the reason, and what to change.
  std::string Hint() const;
};

// The last failure of a file operation (error Ok when there was none yet).
const FileFault& LastFileFault();

// DOS-style names on the host: "\" and "/" both separate; "L:" names a drive that
// DOOR_DRIVE_<L>=DIR maps to a host directory (an unmapped drive is DOS's invalid
// drive); a name that does not exist as written is matched case-insensitively,
// one component at a time. Holds the current drive and the process-wide open mode
// for record files.
class Files {
 public:
  Files();
  // With these drive mappings (letter -> host directory), as MapDrive takes them;
  // an empty directory maps nothing.
  explicit Files(const std::map<char, std::string>& drives);

  void MapDrive(char letter, std::string host_directory);
  // The host path for a DOS-style name, or a DOS error.
  DosError Resolve(std::string_view dos_name, std::string& host_path) const;

  // Open mode for record files: 2 at start, 48 once file sharing was found.
  std::uint8_t OpenMode() const { return open_mode_; }
  void SetOpenMode(std::uint8_t mode) { open_mode_ = mode; }

  // Changes the current directory (and drive, for a name with "L:"). DOS error.
  DosError ChangeDirectory(std::string_view dos_name);
  // The current directory as a name that ChangeDirectory takes back: the DOS form
  // "C:\RA\DOORS" when it lies on a mapped drive, else the host's absolute path.
  std::string CurrentDirectory() const;
  // The host's current directory when these Files were made: where the door started.
  const std::string& StartDirectory() const { return start_directory_; }

 private:
  std::string start_directory_;
  std::map<char, std::string> drives_;  // upper-case letter -> host directory
  char current_drive_ = 0;               // 0: no mapped drive is current
  std::uint8_t open_mode_ = 2;
};

// A text file. Reading: a line ends at CR, at CR LF, or at a lone LF; Ctrl-Z ends
// the text. Writing: lines end in CR LF and each leaves in one append write,
// whole or not at all: a full disk gets no part of a line.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes quietly

  DosError OpenRead(std::string_view dos_name);
  // The file must exist.
  DosError OpenAppend(std::string_view dos_name);
  // Buffer for reading; the default is small.
  void SetBuffer(std::size_t bytes);
  // Reads up to 255 characters of the next line; the rest of a longer line is
  // skipped, up to kLongestLine bytes in all: past that kLineTooLong, the file
  // left where it stopped. At the end of the text: an empty line and no error.
  LineRead ReadLine(Text& line);
  // The next character; Ctrl-Z (26) at and after the end of the text.
  DosError ReadChar(char& character);
  // True at the end of the text (end of file or Ctrl-Z).
  bool AtEnd();
  // The next byte of the file itself, Ctrl-Z included, through the same buffer;
  // `got` is false at the end of the file. For files whose every byte is data.
  DosError ReadByte(char& byte, bool& got);
  DosError WriteLine(std::string_view text);
  DosError Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& HostPath() const { return host_path_; }

 private:
  void Reset();
  DosError CheckReadable();
  DosError Fill();
  // The next byte of the text, or -1 at its end (end of file or Ctrl-Z).
  DosError Peek(int& byte);
  int fd_ = -1;
  bool writing_ = false;
  bool ended_ = false;
  DosError pending_error_ = DosError::Ok;  // a read error that AtEnd met, for the next read
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t buffer_size_ = 128;
  std::string host_path_;
};

// A file of fixed-size records, opened for reading in the current open mode; the
// host file needs only read permission, whatever the mode's write access.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // closes quietly

  DosError Open(std::string_view dos_name, std::uint16_t record_size);
  // 0-based record number; seeking past the end is no error (reading there is).
  DosError Seek(std::uint32_t record);
  // Reads one whole record into `record` (record_size bytes); ReadPastEnd when short.
  DosError Read(std::span<std::uint8_t> record);
  // Size of the file in bytes, taken anew from the file.
  DosError SizeInBytes(std::int64_t& bytes);
  DosError Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::uint16_t record_size_ = 128;
  std::int64_t position_ = 0;
  std::string host_path_;
};

}  // namespace platform
