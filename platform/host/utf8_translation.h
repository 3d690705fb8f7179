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
  // Appends what the kit sends, as a UTF-8 terminal takes it: text as in ToUtf8,
  // but the operand bytes of AVATAR codes (^V 1 attribute, ^V 8 row column,
  // ^Y character count) unchanged, since a terminal reads each as one byte; ^Y
  // counts as a code once a ^V code has gone out. A code split across calls is
  // completed by the next.
  void ToUtf8Outgoing(std::string_view kit_bytes, std::string& out);
  // Appends the CP437 bytes of the UTF-8 in `utf8`. A sequence split across calls
  // is completed by the next one; characters code page 437 lacks and malformed
  // bytes are dropped.
  void FromUtf8(std::string_view utf8, std::string& out);
  // Forgets a half-received character.
  void Reset();

 private:
  // Where the outgoing side stands in an AVATAR code.
  enum class Outgoing : std::uint8_t { Text, LeadIn, Operands };
  Outgoing outgoing_ = Outgoing::Text;
  int operands_left_ = 0;
  bool avatar_seen_ = false;  // a ^V code has gone out: the line speaks AVATAR

  char32_t pending_ = 0;
  int continuation_bytes_left_ = 0;
  char32_t minimum_ = 0;  // smallest value the sequence may encode (no overlongs)
};

}  // namespace platform::host
