// DOS-style files: text and record files, open mode, drives and directories, error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pascal_text.h"

namespace platform {

// DOS error numbers, as the I/O error exit reports them.
enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidDrive = 15,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
  kFileNotAssigned = 102,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  // Not a DOS error: a line of a text file runs on past kLongestLine bytes, so the
  // file is no text file at all (a device, a binary, a link to /dev/zero).
  kLineTooLong = 1000,
};

// A text line longer than this marks a malformed file.
constexpr std::size_t kLongestLine = 64 * 1024;

// A DOS error number for a host errno value.
int DosErrorFromErrno(int host_errno);

// DOS-style names on the host: "\" and "/" both separate; "L:" names a drive that
// DOOR_DRIVE_<L>=DIR maps to a host directory (an unmapped drive is DOS's invalid
// drive); a name that does not exist as written is matched case-insensitively,
// one component at a time. Holds the current drive and the process-wide open mode
// for record files.
class Files {
 public:
  Files();
  // Drive mappings from the environment (DOOR_DRIVE_A ... DOOR_DRIVE_Z).
  static Files FromEnvironment();

  void MapDrive(char letter, std::string host_directory);
  // The host path for a DOS-style name, or a DOS error number.
  int Resolve(std::string_view dos_name, std::string& host_path) const;

  // Open mode for record files: 2 at start, 48 once file sharing was found.
  std::uint8_t OpenMode() const { return open_mode_; }
  void SetOpenMode(std::uint8_t mode) { open_mode_ = mode; }

  // Changes the current directory (and drive, for a name with "L:"). DOS error.
  int ChangeDirectory(std::string_view dos_name);
  // The current directory as a name that ChangeDirectory takes back: the DOS form
  // "C:\RA\DOORS" when it lies on a mapped drive, else the host's absolute path.
  std::string CurrentDirectory() const;

 private:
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

  int OpenRead(std::string_view dos_name);
  // The file must exist.
  int OpenAppend(std::string_view dos_name);
  // Buffer for reading; the default is small.
  void SetBuffer(std::size_t bytes);
  // Reads up to 255 characters of the next line; the rest of a longer line is
  // skipped, up to kLongestLine bytes in all: past that kLineTooLong, the file
  // left where it stopped. At the end of the text: an empty line and no error.
  int ReadLine(Text& line);
  // The next character; Ctrl-Z (26) at and after the end of the text.
  int ReadChar(char& character);
  // True at the end of the text (end of file or Ctrl-Z).
  bool AtEnd();
  // The next byte of the file itself, Ctrl-Z included, through the same buffer;
  // `got` is false at the end of the file. For files whose every byte is data.
  int ReadByte(char& byte, bool& got);
  int WriteLine(std::string_view text);
  int Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& HostPath() const { return host_path_; }

 private:
  void Reset();
  int CheckReadable();
  int Fill();
  // The next byte of the text, or -1 at its end (end of file or Ctrl-Z).
  int Peek(int& byte);
  int fd_ = -1;
  bool writing_ = false;
  bool ended_ = false;
  int pending_error_ = 0;  // a read error that AtEnd met, for the next read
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

  int Open(std::string_view dos_name, std::uint16_t record_size);
  // 0-based record number; seeking past the end is no error (reading there is).
  int Seek(std::uint32_t record);
  // Reads one whole record into `record` (record_size bytes); 100 when short.
  int Read(std::span<std::uint8_t> record);
  // Size of the file in bytes, taken anew from the file.
  int SizeInBytes(std::int64_t& bytes);
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::uint16_t record_size_ = 128;
  std::int64_t position_ = 0;
  std::string host_path_;
};

}  // namespace platform
