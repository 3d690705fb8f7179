// The one PC text console emulation: window, cursor, attribute and text-output rules.
#include "platform/console.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Keeps a PC text screen as character and attribute pairs and applies the window, cursor and
// control-byte rules to it. Write passes its bytes one by one to WriteChar, which rings the bell,
// moves the cursor or stores a cell through PutCell; at the window's last row LineFeed turns to
// ScrollWindowUp. The cursor is held in screen coordinates and stays inside the window, and
// PutCell relies on that because it checks no bounds.
std::array<std::uint8_t, kScreenBytes> Console::InitialCells() {
  std::array<std::uint8_t, kScreenBytes> cells{};
  for (std::size_t i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
  return cells;
}

void Console::SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                        std::uint8_t bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  x_ = left_;
  y_ = top_;
}

void Console::ClearWindow() {
  // The counters are bytes, but SetWindow caps the edges at 25 and 80, so stepping past an edge
  // cannot wrap to zero.
  for (std::uint8_t row = top_; row <= bottom_; ++row) {
    for (std::uint8_t column = left_; column <= right_; ++column) PutCell(column, row, ' ');
  }
  x_ = left_;
  y_ = top_;
}

void Console::ClearToEndOfLine() {
  for (std::uint8_t column = x_; column <= right_; ++column) PutCell(column, y_, ' ');
}

void Console::PlaceCursor(std::uint8_t column, std::uint8_t row) {
  // Window-relative to screen: in a window whose top is 3, row 5 becomes screen row 7.
  const int x = left_ + column - 1;
  const int y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  x_ = static_cast<std::uint8_t>(x);
  y_ = static_cast<std::uint8_t>(y);
}

void Console::SetForeground(std::uint8_t colour) {
  std::uint8_t bits = colour & 0x0F;
  // Bit 7 is blink: colour 20 leaves foreground 4 and sets it, giving 0x84 on a black background.
  if (colour >= 16) bits |= 0x80;
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | bits);
}

void Console::SetBackground(std::uint8_t colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::Write(std::string_view bytes) {
  for (const char byte : bytes) WriteChar(byte);
}

void Console::WriteChar(char byte) {
  switch (static_cast<std::uint8_t>(byte)) {
    case 7:
      Bell();
      return;
    case 8:
      if (x_ > left_) --x_;
      return;
    case 10:
      // The column is kept; returning to the left edge takes a CR, which is why WriteLineEnd sends
      // both.
      LineFeed();
      return;
    case 13:
      x_ = left_;
      return;
    default:
      PutCell(x_, y_, static_cast<std::uint8_t>(byte));
      // The wrap happens as soon as the last column is filled, so a character in the window's
      // bottom-right cell scrolls at once.
      if (x_ < right_) {
        ++x_;
      } else {
        x_ = left_;
        LineFeed();
      }
  }
}

namespace {
bool OnScreen(std::uint8_t column, std::uint8_t row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}
}  // namespace

// Readers take any position: off the screen there is no cell, and reading one
// must not reach past screen memory.
std::uint8_t Console::CharAt(std::uint8_t column, std::uint8_t row) const {
  if (!OnScreen(column, row)) return 0;
  return cells_[2u * ((row - 1u) * kScreenColumns + (column - 1u))];
}

std::uint8_t Console::AttributeAt(std::uint8_t column, std::uint8_t row) const {
  if (!OnScreen(column, row)) return 0;
  return cells_[2u * ((row - 1u) * kScreenColumns + (column - 1u)) + 1];
}

// The view points into row_text_, which the next call overwrites; copy it to keep a row.
std::string_view Console::RowText(std::uint8_t row) const {
  if (!OnScreen(1, row)) {
    row_text_.fill(' ');
    return {row_text_.data(), row_text_.size()};
  }
  for (std::uint8_t column = 1; column <= kScreenColumns; ++column) {
    row_text_[column - 1] = static_cast<char>(CharAt(column, row));
  }
  return {row_text_.data(), row_text_.size()};
}

void Console::PutCell(std::uint8_t column, std::uint8_t row, std::uint8_t character) {
  const std::size_t cell = 2u * ((row - 1u) * kScreenColumns + (column - 1u));
  cells_[cell] = character;
  cells_[cell + 1] = attribute_;
}

void Console::LineFeed() {
  if (y_ < bottom_) {
    ++y_;
  } else {
    ScrollWindowUp();
  }
}

void Console::ScrollWindowUp() {
  const std::size_t width_bytes = 2u * (right_ - left_ + 1u);
  // Top to bottom, so that each row is copied before it is overwritten. A one-row window skips the
  // loop and is just blanked below.
  for (std::uint8_t row = top_; row < bottom_; ++row) {
    std::uint8_t* to = &cells_[2u * ((row - 1u) * kScreenColumns + (left_ - 1u))];
    const std::uint8_t* from = to + 2u * kScreenColumns;
    std::memmove(to, from, width_bytes);
  }
  for (std::uint8_t column = left_; column <= right_; ++column) PutCell(column, bottom_, ' ');
}

}  // namespace platform
