// DOOR32.SYS, the drop file of today's BBSes: its eleven lines as plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/files.h"
#include "platform/pascal_text.h"

namespace platform {

inline constexpr std::string_view kDoor32FileName = "DOOR32.SYS";
inline constexpr std::size_t kDoor32LineCount = 11;

// What the lines say, as written; a line that is not a whole number reads as 0.
struct Door32Sys {
  enum CommType : std::int32_t { kLocal = 0, kSerial = 1, kTelnet = 2 };
  std::int32_t Comm = kLocal;        // line 1
  std::int32_t CommHandle = 0;       // line 2: the serial or socket handle the door inherits
  Text CommHandleText;               // line 2 as written, for a handle that is no number
  std::int32_t BaudRate = 0;         // line 3
  Text BbsName;                      // line 4
  std::int32_t UserRecord = 0;       // line 5
  Text RealName;                     // line 6
  Text Handle;                       // line 7
  std::int32_t SecurityLevel = 0;    // line 8
  std::int32_t MinutesLeft = 0;      // line 9
  std::int32_t Emulation = 0;        // line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGraphics
  std::int32_t Node = 0;             // line 11
};

// Recognises the lines (missing ones read as empty); numbers may carry spaces around them.
Door32Sys ParseDoor32Sys(std::span<const Text> lines);

// Reads the file's first eleven lines (CR LF, LF or CR ends, Ctrl-Z ends the
// text) through the text-file layer: Ok when read, else a DOS error or
// kLineTooLong, and `values` untouched.
LineRead ReadDoor32Sys(std::string_view dos_name, Door32Sys& values);

}  // namespace platform
