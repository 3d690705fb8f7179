// Terminal key sequences to PC keys and scan codes.
#include "platform/host/terminal_keys.h"

#include "platform/cp437.h"

namespace platform::host {
namespace {

constexpr std::uint8_t kEscape = 27;

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The first parameter of a CSI sequence; 1 when it is missing (as ECMA-48 reads
// an empty parameter), 0 when it is not a plain number.
int FirstParameter(std::string_view parameters) {
  if (parameters.empty() || parameters.front() == ';') return 1;
  int value = 0;
  for (const char c : parameters) {
    if (c == ';' || c == ':') break;
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 9999) return 0;
  }
  return value;
}

// The scan code for "ESC [ n ~", or 0 for a number no PC key sends.
std::uint8_t TildeKey(int number) {
  switch (number) {
    case 1: case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 11: case 12: case 13: case 14: case 15:
      return static_cast<std::uint8_t>(kScanF1 + (number - 11));
    case 17: case 18: case 19: case 20: case 21:
      return static_cast<std::uint8_t>(kScanF1 + 5 + (number - 17));
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return 0;
  }
}

// The scan code for a final letter shared by CSI and SS3 forms, or 0.
std::uint8_t LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': case 'Q': case 'R': case 'S':
      return static_cast<std::uint8_t>(kScanF1 + (final_byte - 'P'));
    default: return 0;
  }
}

}  // namespace

void TerminalKeys::Feed(std::string_view bytes) {
  for (const char byte : bytes) Feed(static_cast<std::uint8_t>(byte));
}

void TerminalKeys::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::Ground: Ground(byte); break;
    case State::Escape: EscapeByte(byte); break;
    case State::Csi: CsiByte(byte); break;
    case State::Ss3: Ss3Byte(byte); break;
    case State::Utf8: Utf8Byte(byte); break;
  }
}

void TerminalKeys::Timeout() {
  switch (state_) {
    case State::Escape:
      keys_.push_back(kEscape);
      break;
    case State::Csi:
    case State::Ss3:
      // ESC and one letter: Alt with '[' or 'O', typed rather than sent by a key.
      if (sequence_.empty()) {
        keys_.push_back(kEscape);
        keys_.push_back(state_ == State::Csi ? '[' : 'O');
      }
      break;
    case State::Ground:
    case State::Utf8:
      break;
  }
  Reset();
}

std::uint8_t TerminalKeys::TakeKey() {
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string TerminalKeys::TakeAll() {
  std::string all(keys_.begin(), keys_.end());
  keys_.clear();
  return all;
}

void TerminalKeys::Ground(std::uint8_t byte) {
  if (byte == kEscape) {
    state_ = State::Escape;
  } else if (byte == 0x7F) {
    keys_.push_back(8);  // terminals send DEL for Backspace; the PC key reads as BS
  } else if (byte == 0) {
    Scan(kScanCtrlAt);  // NUL is what Ctrl-@ sends; on the PC it has no character
  } else if (byte < 0x80) {
    keys_.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::Utf8;
    code_point_ = byte & 0x1Fu;
    utf8_left_ = 1;
    utf8_minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::Utf8;
    code_point_ = byte & 0x0Fu;
    utf8_left_ = 2;
    utf8_minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::Utf8;
    code_point_ = byte & 0x07u;
    utf8_left_ = 3;
    utf8_minimum_ = 0x10000;
  }
  // Any other byte (a stray continuation, C0, C1, F5-FF) is no UTF-8 and no key.
}

void TerminalKeys::EscapeByte(std::uint8_t byte) {
  if (byte == '[') {
    state_ = State::Csi;
    sequence_.clear();
  } else if (byte == 'O') {
    state_ = State::Ss3;
    sequence_.clear();
  } else if (byte == kEscape) {
    keys_.push_back(kEscape);  // the first ESC had nothing after it; the second may
  } else {
    // ESC then a key is how terminals send Alt with it: the PC sees both keys.
    keys_.push_back(kEscape);
    Reset();
    Ground(byte);
  }
}

void TerminalKeys::CsiByte(std::uint8_t byte) {
  if (byte < 0x20 || byte >= 0x7F) {
    // A control or a non-ASCII byte breaks the sequence off; the byte is input.
    Reset();
    Ground(byte);
    return;
  }
  if (sequence_ == "[") {
    // The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E.
    if (byte >= 'A' && byte <= 'E') Scan(static_cast<std::uint8_t>(kScanF1 + (byte - 'A')));
    Reset();
    return;
  }
  if (sequence_.empty() && byte == '[') {
    sequence_.push_back('[');
    return;
  }
  if (byte >= 0x40) {
    FinishCsi(byte);
    Reset();
    return;
  }
  if (sequence_.size() >= kMaxSequenceBytes) {
    Reset();  // no key sends this much; drop it rather than wait for an end
    return;
  }
  sequence_.push_back(static_cast<char>(byte));
}

void TerminalKeys::FinishCsi(std::uint8_t final_byte) {
  for (const char c : sequence_) {
    // Private parameters (mouse, paste, reports) and intermediates are no keys.
    if (c < 0x30 || c == '<' || c == '=' || c == '>' || c == '?') return;
  }
  if (final_byte == '~') {
    if (const std::uint8_t scan = TildeKey(FirstParameter(sequence_)); scan != 0) Scan(scan);
    return;
  }
  if (final_byte == 'Z') {
    Scan(kScanShiftTab);
    return;
  }
  if (const std::uint8_t scan = LetterKey(final_byte); scan != 0) Scan(scan);
}

void TerminalKeys::Ss3Byte(std::uint8_t byte) {
  if (byte < 0x20 || byte >= 0x7F) {
    Reset();
    Ground(byte);
    return;
  }
  if (byte >= '0' && byte <= '9' && sequence_.size() < 4) {
    sequence_.push_back(static_cast<char>(byte));  // a modifier, as in ESC O 2 P
    return;
  }
  if (byte == 'M') {
    keys_.push_back(13);  // keypad Enter in application mode
  } else if (const std::uint8_t scan = LetterKey(byte); scan != 0) {
    Scan(scan);
  }
  Reset();
}

void TerminalKeys::Utf8Byte(std::uint8_t byte) {
  if (!IsContinuation(byte)) {
    Reset();
    Ground(byte);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  if (--utf8_left_ > 0) return;
  const char32_t character = code_point_;
  const char32_t minimum = utf8_minimum_;
  Reset();
  if (character < minimum || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF)) {
    return;  // overlong forms and surrogates are not characters
  }
  if (const auto cp437 = UnicodeToCp437(character); cp437 && *cp437 >= 0x80) {
    keys_.push_back(*cp437);
  }
}

void TerminalKeys::Scan(std::uint8_t scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
}

void TerminalKeys::Reset() {
  state_ = State::Ground;
  sequence_.clear();
  code_point_ = 0;
  utf8_left_ = 0;
  utf8_minimum_ = 0;
}

}  // namespace platform::host
