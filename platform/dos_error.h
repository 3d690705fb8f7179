// DOS error numbers: what a file operation reports and what the I/O error exit shows.
#pragma once

#include <cstdint>

namespace platform {

// A DOS error number, as DOS gives it. It is the N of the I/O error exit's
// "Runtime error N at PLACE." and the process's exit code, so every value is
// DOS's own; Ok (0) is no error. A result that is dropped unread is a fault the
// compiler reports: a caller that means to ignore one says so and why.
enum class [[nodiscard]] DosError : std::uint8_t {
  Ok = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  InsufficientMemory = 8,
  InvalidAccessCode = 12,  // an open mode whose access bits are none of read, write, both
  InvalidDrive = 15,
  DriveNotReady = 21,  // nothing answers behind the name
  ReadPastEnd = 100,   // and a read the disk fails
  DiskWriteError = 101,
  FileNotAssigned = 102,
  FileNotOpen = 103,
  FileNotOpenForInput = 104,
  FileNotOpenForOutput = 105,
};

// The number itself: 0 to 255, the exit code and the N of the I/O error exit.
constexpr int DosErrorNumber(DosError error) { return static_cast<int>(error); }

// The DOS error for a host errno value; 0 is Ok, and a refusal DOS has no
// better word for is AccessDenied.
DosError DosErrorFromErrno(int host_errno);

}  // namespace platform
