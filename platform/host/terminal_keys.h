// A parser of the sysop's terminal key sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform::host {

// PC scan codes of the keys without a character.
inline constexpr std::uint8_t kScanF1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanF11 = 133;
inline constexpr std::uint8_t kScanF12 = 134;
inline constexpr std::uint8_t kScanShiftTab = 15;
inline constexpr std::uint8_t kScanCtrlAt = 3;  // Ctrl-2 / Ctrl-@: the NUL key

// Turns what a UTF-8 xterm/vt terminal sends into PC keys, one byte at a time:
// cursor and function keys become 0 followed by the scan code, UTF-8 characters
// become their CP437 byte (or nothing when CP437 lacks them), Backspace (DEL)
// becomes 8. An escape sequence that is not known, too long or broken off is
// dropped whole, so no input can hold the decoder in a state it never leaves.
class TerminalKeys {
 public:
  // How long a lone ESC waits for the rest of a sequence before it is a key.
  static constexpr int kEscapeTimeoutMilliseconds = 50;

  void Feed(std::uint8_t byte);
  void Feed(std::string_view bytes);
  // No byte came for kEscapeTimeoutMilliseconds: a lone ESC is key 27, a
  // broken-off sequence is dropped.
  void Timeout();
  // True while a sequence is incomplete (Timeout then has something to do).
  bool Pending() const { return state_ != State::Ground; }

  // Decoded PC key bytes, in order; a key without a character is two bytes.
  bool HasKey() const { return !keys_.empty(); }
  std::uint8_t PeekKey() const { return keys_.front(); }
  std::uint8_t TakeKey();
  std::size_t KeyCount() const { return keys_.size(); }
  std::uint8_t KeyAt(std::size_t index) const { return keys_[index]; }
  // Every decoded byte, taken (for tests and for draining).
  std::string TakeAll();

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, Utf8 };
  static constexpr std::size_t kMaxSequenceBytes = 32;

  void Ground(std::uint8_t byte);
  void EscapeByte(std::uint8_t byte);
  void CsiByte(std::uint8_t byte);
  void Ss3Byte(std::uint8_t byte);
  void Utf8Byte(std::uint8_t byte);
  void FinishCsi(std::uint8_t final_byte);
  void Scan(std::uint8_t scan_code);
  void Reset();

  State state_ = State::Ground;
  std::string sequence_;        // CSI/SS3 bytes after the introducer
  char32_t code_point_ = 0;     // UTF-8 being assembled
  int utf8_left_ = 0;           // continuation bytes still expected
  char32_t utf8_minimum_ = 0;   // smallest code point of this length (no overlongs)
  std::deque<std::uint8_t> keys_;
};

}  // namespace platform::host
