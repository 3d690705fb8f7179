// The UTF-8 option of a caller's line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::host {

// The ",utf8" option of a caller's line: the kit speaks CP437, the caller's
// terminal UTF-8. Bytes below 128 pass unchanged either way.
class Utf8Translation {
 public:
  // Appends `cp437` with every byte above 127 as its glyph in UTF-8.
  static void ToUtf8(std::string_view cp437, std::string& out);
  // Appends the CP437 bytes of the UTF-8 in `utf8`. A sequence split across calls
  // is completed by the next one; characters code page 437 lacks and malformed
  // bytes are dropped.
  void FromUtf8(std::string_view utf8, std::string& out);
  // Forgets a half-received character.
  void Reset();

 private:
  char32_t pending_ = 0;
  int continuation_bytes_left_ = 0;
  char32_t minimum_ = 0;  // smallest value the sequence may encode (no overlongs)
};

}  // namespace platform::host
