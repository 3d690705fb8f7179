// CP437 to UTF-8 and back on a caller's line.
#include "platform/host/utf8_translation.h"

#include "platform/cp437.h"

namespace platform::host {

void Utf8Translation::ToUtf8(std::string_view cp437, std::string& out) {
  for (const char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
}

void Utf8Translation::FromUtf8(std::string_view utf8, std::string& out) {
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (continuation_bytes_left_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        pending_ = (pending_ << 6) | (byte & 0x3Fu);
        if (--continuation_bytes_left_ == 0) {
          const bool valid = pending_ >= minimum_ && pending_ <= 0x10FFFF &&
                             !(pending_ >= 0xD800 && pending_ <= 0xDFFF);
          if (valid) {
            if (const auto mapped = UnicodeToCp437(pending_)) out.push_back(static_cast<char>(*mapped));
          }
        }
        continue;
      }
      // A sequence cut short: drop it and read this byte afresh.
      continuation_bytes_left_ = 0;
    }
    if (byte < 0x80) {
      out.push_back(c);
    } else if ((byte & 0xE0) == 0xC0) {
      pending_ = byte & 0x1Fu;
      continuation_bytes_left_ = 1;
      minimum_ = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      pending_ = byte & 0x0Fu;
      continuation_bytes_left_ = 2;
      minimum_ = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      pending_ = byte & 0x07u;
      continuation_bytes_left_ = 3;
      minimum_ = 0x10000;
    }
    // Anything else (a stray continuation byte, 0xF8-0xFF) is not UTF-8: dropped.
  }
}

void Utf8Translation::Reset() { continuation_bytes_left_ = 0; }

}  // namespace platform::host
