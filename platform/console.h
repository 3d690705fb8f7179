// The PC text console that every screen reader and writer goes through.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::uint8_t kScreenColumns = 80;
inline constexpr std::uint8_t kScreenRows = 25;
inline constexpr std::size_t kScreenBytes = 2u * kScreenColumns * kScreenRows;

// The PC text console: 4000 bytes of screen memory (character, attribute, row by
// row), a text window, a cursor and the current attribute. Both the host and the
// simulation use this one emulation; they differ only in what a bell does and in
// whether the screen is drawn somewhere.
class Console {
 public:
  virtual ~Console() = default;

  // Screen coordinates, 1-based. Corners out of order or off the screen: ignored.
  // The cursor goes to the window's top-left corner.
  void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
  std::uint8_t WindowLeft() const { return left_; }
  std::uint8_t WindowTop() const { return top_; }
  std::uint8_t WindowRight() const { return right_; }
  std::uint8_t WindowBottom() const { return bottom_; }

  // Spaces in the current attribute over the window; cursor to its top-left corner.
  void ClearWindow();
  // From the cursor to the window's right edge, in the current attribute; the cursor stays.
  void ClearToEndOfLine();

  // 1-based and relative to the text window; a position outside it is ignored.
  void PlaceCursor(std::uint8_t column, std::uint8_t row);
  std::uint8_t CursorColumn() const { return static_cast<std::uint8_t>(x_ - left_ + 1); }
  std::uint8_t CursorRow() const { return static_cast<std::uint8_t>(y_ - top_ + 1); }
  // Screen coordinates of the cursor, 1-based.
  std::uint8_t ScreenCursorColumn() const { return x_; }
  std::uint8_t ScreenCursorRow() const { return y_; }

  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  // 0-15 set the foreground bits only; 16 or more gives the value mod 16 with blink.
  void SetForeground(std::uint8_t colour);
  // 0-7 (taken mod 8) set the background bits only.
  void SetBackground(std::uint8_t colour);

  // Text output at the cursor in the current attribute: wraps at the window's
  // right edge; CR to the first column; LF to the next row, scrolling the window
  // at its last row; BEL rings; BS one column left, not past the window's edge.
  void Write(std::string_view bytes);
  void WriteChar(char byte);
  void WriteLineEnd() { Write("\r\n"); }

  // Cell (row - 1) * 80 + column - 1 is two bytes: character, attribute. Both the
  // colour and the monochrome adapter's memory are this one array.
  std::array<std::uint8_t, kScreenBytes>& ScreenMemory() { return cells_; }
  const std::array<std::uint8_t, kScreenBytes>& ScreenMemory() const { return cells_; }
  // 1-based screen coordinates; for readers such as tests and the screen drawer.
  std::uint8_t CharAt(std::uint8_t column, std::uint8_t row) const;
  std::uint8_t AttributeAt(std::uint8_t column, std::uint8_t row) const;
  // The 80 characters of a screen row.
  std::string_view RowText(std::uint8_t row) const;

  // BIOS video: function 0Fh reports the mode, function 01h sets the cursor shape
  // (start line bit 5 set hides the cursor).
  std::uint8_t VideoMode() const { return video_mode_; }
  void SetVideoMode(std::uint8_t mode) { video_mode_ = mode; }
  void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
    cursor_start_ = start_line;
    cursor_end_ = end_line;
  }
  std::uint8_t CursorStartLine() const { return cursor_start_; }
  std::uint8_t CursorEndLine() const { return cursor_end_; }
  bool CursorHidden() const { return (cursor_start_ & 0x20) != 0; }

 protected:
  // What BEL does beyond the screen: the host beeps, the simulation counts.
  virtual void Bell() {}

 private:
  void PutCell(std::uint8_t column, std::uint8_t row, std::uint8_t character);
  void LineFeed();
  void ScrollWindowUp();

  std::array<std::uint8_t, kScreenBytes> cells_ = InitialCells();
  std::uint8_t left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  std::uint8_t x_ = 1, y_ = 1;
  std::uint8_t attribute_ = 7;
  std::uint8_t video_mode_ = 3;
  std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
  mutable std::array<char, kScreenColumns> row_text_{};

  static std::array<std::uint8_t, kScreenBytes> InitialCells();
};

}  // namespace platform
