// A caller's ANSI terminal for tests: shows the door's remote bytes on a screen of a chosen size by the wrap, backspace and colour rules of a chosen kind of terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One screen (80x25 unless told) fed raw bytes (CP437 text, ANSI codes). Three kinds:
// - ANSI-BBS (the PC console under ANSI.SYS): a character in column 80 wraps at
//   once, BS stops at column 1, the default colours are light grey on black;
// - late wrap (xterm): the cursor waits at column 80 until the next printable
//   character wraps it, and BS there moves it to column 79;
// - late wrap that backs up (tmux, PuTTY): as xterm, but the cursor waiting at
//   column 80 stands just past it, so BS leaves it at column 80, and BS at
//   column 1 goes back to column 80 of a row that wrapped into this one.
// Both late kinds start at black on white, so a colour left to the terminal's
// default shows as such. Erasing takes the current rendition (background colour
// erase, as all three do). A screen wider than 80 columns wraps at its own
// right edge, as a terminal window of that size does.
class TestTerminal {
 public:
  // The size a terminal has unless told: the PC screen's.
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kDefault = -1;  // a colour left to the terminal

  enum class Kind : std::uint8_t { AnsiBbs, LateWrap, LateWrapBacksUp };

  struct Cell {
    std::uint8_t character = ' ';
    int foreground = kDefault;  // ANSI colour 0-7 or kDefault
    int background = kDefault;
    bool bold = false;
    bool blink = false;
  };

  explicit TestTerminal(Kind kind, int columns = kColumns, int rows = kRows)
      : kind_(kind),
        columns_(columns),
        rows_(rows),
        cells_(static_cast<std::size_t>(columns * rows)),
        wrapped_(static_cast<std::size_t>(rows)) {}

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  void Feed(std::string_view bytes) {
    for (const char c : bytes) FeedByte(static_cast<std::uint8_t>(c));
  }

  // 1-based.
  const Cell& CellAt(int column, int row) const { return cells_[Index(column, row)]; }
  std::uint8_t CharAt(int column, int row) const { return CellAt(column, row).character; }
  // The cell's colours as a PC attribute (bold is the bright foreground, blink
  // the top bit), with the terminal's defaults filled in.
  std::uint8_t ShownAttribute(int column, int row) const {
    const Cell& cell = CellAt(column, row);
    int foreground = cell.foreground == kDefault ? DefaultForeground() : kPcOfAnsi[cell.foreground];
    const int background = cell.background == kDefault ? DefaultBackground() : kPcOfAnsi[cell.background];
    if (cell.bold) foreground |= 8;
    return static_cast<std::uint8_t>((cell.blink ? 128 : 0) + background * 16 + foreground);
  }
  bool UsesDefaultColour(int column, int row) const {
    const Cell& cell = CellAt(column, row);
    return cell.foreground == kDefault || cell.background == kDefault;
  }
  // The row's first `columns` characters (all of them when not told).
  std::string RowText(int row, int columns = 0) const {
    std::string text;
    const int last = columns > 0 ? columns : columns_;
    for (int column = 1; column <= last; ++column) text += static_cast<char>(CharAt(column, row));
    return text;
  }
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

 private:
  static constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

  enum class State : std::uint8_t { Ground, Escape, Sequence };

  bool Late() const { return kind_ != Kind::AnsiBbs; }
  int DefaultForeground() const { return Late() ? 0 : 7; }
  int DefaultBackground() const { return Late() ? 7 : 0; }
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>((row - 1) * columns_ + column - 1);
  }

  void FeedByte(std::uint8_t byte) {
    switch (state_) {
      case State::Ground:
        if (byte == 27) {
          state_ = State::Escape;
        } else {
          Ground(byte);
        }
        return;
      case State::Escape:
        if (byte == '[') {
          state_ = State::Sequence;
          parameters_.clear();
        } else {
          state_ = State::Ground;  // a two-byte escape: nothing the door sends
        }
        return;
      case State::Sequence:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          Act(static_cast<char>(byte));
        } else {
          parameters_ += static_cast<char>(byte);
        }
        return;
    }
  }

  void Ground(std::uint8_t byte) {
    switch (byte) {
      case '\r':
        pending_wrap_ = false;
        column_ = 1;
        return;
      case '\n':
        pending_wrap_ = false;
        wrapped_[static_cast<std::size_t>(row_ - 1)] = false;
        LineFeed();
        return;
      case '\b':
        Backspace();
        return;
      default:
        break;
    }
    if (byte < 32 || byte == 127) return;  // other controls show nothing
    if (pending_wrap_) {
      pending_wrap_ = false;
      Wrap();
    }
    Cell& cell = cells_[Index(column_, row_)];
    cell = pen_;
    cell.character = byte;
    if (column_ < columns_) {
      ++column_;
    } else if (Late()) {
      pending_wrap_ = true;
    } else {
      Wrap();
    }
  }

  void Wrap() {
    wrapped_[static_cast<std::size_t>(row_ - 1)] = true;
    column_ = 1;
    LineFeed();
  }

  void LineFeed() {
    if (row_ < rows_) {
      ++row_;
      return;
    }
    for (int row = 1; row < rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        cells_[Index(column, row)] = cells_[Index(column, row + 1)];
      }
      wrapped_[static_cast<std::size_t>(row - 1)] = wrapped_[static_cast<std::size_t>(row)];
    }
    EraseCells(1, rows_, columns_, rows_);
    wrapped_[static_cast<std::size_t>(rows_ - 1)] = false;
  }

  void Backspace() {
    if (pending_wrap_) {
      pending_wrap_ = false;
      // xterm's cursor stands on column 80; tmux's just past it.
      if (kind_ == Kind::LateWrap) --column_;
      return;
    }
    if (column_ > 1) {
      --column_;
    } else if (kind_ == Kind::LateWrapBacksUp && row_ > 1 &&
               wrapped_[static_cast<std::size_t>(row_ - 2)]) {
      --row_;
      column_ = columns_;
    }
  }

  void EraseCells(int from_column, int from_row, int to_column, int to_row) {
    Cell blank = pen_;
    blank.character = ' ';
    for (int row = from_row; row <= to_row; ++row) {
      const int first = row == from_row ? from_column : 1;
      const int last = row == to_row ? to_column : columns_;
      for (int column = first; column <= last; ++column) cells_[Index(column, row)] = blank;
    }
  }

  // The numbers of the parameter text; an empty one is 0.
  std::array<int, 16> Numbers(int& count) const {
    std::array<int, 16> numbers{};
    count = 0;
    int value = 0;
    for (const char c : parameters_ + ";") {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
      } else if (c == ';') {
        if (count < 16) numbers[static_cast<std::size_t>(count++)] = value;
        value = 0;
      }
    }
    return numbers;
  }

  static int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

  void Act(char final_byte) {
    int count = 0;
    const std::array<int, 16> n = Numbers(count);
    const int first = n[0] == 0 ? 1 : n[0];
    if (!parameters_.empty() && parameters_[0] == '?') return;  // private modes: none matter here
    switch (final_byte) {
      case 'H':
      case 'f':
        pending_wrap_ = false;
        row_ = Clamp(first, 1, rows_);
        column_ = Clamp(count > 1 && n[1] != 0 ? n[1] : 1, 1, columns_);
        return;
      case 'A': pending_wrap_ = false; row_ = Clamp(row_ - first, 1, rows_); return;
      case 'B': pending_wrap_ = false; row_ = Clamp(row_ + first, 1, rows_); return;
      case 'C': pending_wrap_ = false; column_ = Clamp(column_ + first, 1, columns_); return;
      case 'D': pending_wrap_ = false; column_ = Clamp(column_ - first, 1, columns_); return;
      case 'J':
        if (n[0] == 2) {
          EraseCells(1, 1, columns_, rows_);
          wrapped_.assign(wrapped_.size(), false);
          // ANSI.SYS homes the cursor on a clear; xterm and tmux leave it.
          if (!Late()) row_ = column_ = 1;
        } else if (n[0] == 0) {
          EraseCells(column_, row_, columns_, rows_);
        }
        pending_wrap_ = false;
        return;
      case 'K': EraseCells(column_, row_, columns_, row_); return;
      case 'm':
        for (int i = 0; i < count; ++i) Rendition(n[static_cast<std::size_t>(i)]);
        return;
      case 's': saved_column_ = column_; saved_row_ = row_; return;
      case 'u': pending_wrap_ = false; column_ = saved_column_; row_ = saved_row_; return;
      default: return;  // a report request and the like: no change on the screen
    }
  }

  void Rendition(int value) {
    if (value == 0) {
      pen_ = Cell{};
    } else if (value == 1) {
      pen_.bold = true;
    } else if (value == 5) {
      pen_.blink = true;
    } else if (value == 22) {
      pen_.bold = false;
    } else if (value == 25) {
      pen_.blink = false;
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = value - 30;
    } else if (value == 39) {
      pen_.foreground = kDefault;
    } else if (value >= 40 && value <= 47) {
      pen_.background = value - 40;
    } else if (value == 49) {
      pen_.background = kDefault;
    }
  }

  Kind kind_;
  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  std::vector<bool> wrapped_;  // row n continues on row n + 1
  Cell pen_;
  int column_ = 1;
  int row_ = 1;
  bool pending_wrap_ = false;
  int saved_column_ = 1;
  int saved_row_ = 1;
  State state_ = State::Ground;
  std::string parameters_;
};

}  // namespace testing_support
