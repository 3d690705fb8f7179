// CP437 to UTF-8 and back on a caller's line.
#include "platform/host/utf8_translation.h"

#include "platform/cp437.h"

namespace platform::host {

namespace {

constexpr std::uint8_t kAvatarLeadIn = 22;
constexpr std::uint8_t kAvatarRepeat = 25;
constexpr std::uint8_t kAvatarSetAttribute = 1;
constexpr std::uint8_t kAvatarPlaceCursor = 8;

void AppendText(std::string& out, char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte < 0x80) {
    out.push_back(c);
  } else {
    AppendUtf8(out, Cp437ToUnicode(byte));
  }
}

}  // namespace

void Utf8Translation::ToUtf8(std::string_view cp437, std::string& out) {
  for (const char c : cp437) AppendText(out, c);
}


void Utf8Translation::ToUtf8Outgoing(std::string_view kit_bytes, std::string& out) {
  // Only AVATAR/0: ^V with 1-8, and ^Y once the line has carried a ^V code. A
  // ^Y (or a ^V without a code) in a plain or ANSI caller's text stays text, so
  // the glyphs after it still reach that caller in UTF-8.
  for (const char c : kit_bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (outgoing_) {
      case Outgoing::Text:
        if (byte == kAvatarLeadIn) {
          outgoing_ = Outgoing::LeadIn;
        } else if (byte == kAvatarRepeat && avatar_seen_) {
          outgoing_ = Outgoing::Operands;
          operands_left_ = 2;
        }
        AppendText(out, c);
        break;
      case Outgoing::LeadIn:
        if (byte >= kAvatarSetAttribute && byte <= kAvatarPlaceCursor) avatar_seen_ = true;
        if (byte == kAvatarSetAttribute) {
          outgoing_ = Outgoing::Operands;
          operands_left_ = 1;
        } else if (byte == kAvatarPlaceCursor) {
          outgoing_ = Outgoing::Operands;
          operands_left_ = 2;
        } else {
          // Codes 2-7 have no operands; any other byte goes with the ^V as
          // text, as an AVATAR terminal shows it (a ^V or ^Y there starts nothing).
          outgoing_ = Outgoing::Text;
        }
        AppendText(out, c);
        break;
      case Outgoing::Operands:
        out.push_back(c);
        if (--operands_left_ == 0) outgoing_ = Outgoing::Text;
        break;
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
