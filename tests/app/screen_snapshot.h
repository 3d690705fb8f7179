// Screen snapshots for the application tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace app {

// The screen as it stood at one moment.
struct ScreenSnapshot {
  std::array<std::uint8_t, platform::kScreenBytes> cells{};
  std::uint8_t cursor_column = 0;
  std::uint8_t cursor_row = 0;

  std::uint8_t CharAt(int column, int row) const { return cells[Index(column, row)]; }
  std::uint8_t AttributeAt(int column, int row) const { return cells[Index(column, row) + 1]; }
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += static_cast<char>(CharAt(column, row));
    return text;
  }

 private:
  static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
  }
};

// A keyboard in front of the simulated one that keeps the screen each time a
// key is first seen waiting: at a MORE prompt, that is the page with its prompt.
class SnapshotKeyboard : public platform::Keyboard {
 public:
  SnapshotKeyboard(platform::Keyboard& keyboard, const platform::Console& console)
      : keyboard_(keyboard), console_(console) {}

  bool KeyPressed() override {
    const bool pressed = keyboard_.KeyPressed();
    if (pressed && !was_pressed_) {
      ScreenSnapshot snapshot;
      snapshot.cells = console_.ScreenMemory();
      snapshot.cursor_column = console_.ScreenCursorColumn();
      snapshot.cursor_row = console_.ScreenCursorRow();
      snapshots.push_back(snapshot);
      if (on_snapshot) on_snapshot();
    }
    was_pressed_ = pressed;
    return pressed;
  }
  std::uint8_t ReadKey() override { return keyboard_.ReadKey(); }
  std::uint8_t ShiftState() override { return keyboard_.ShiftState(); }
  void SetBreakCheck(bool on) override { keyboard_.SetBreakCheck(on); }

  std::vector<ScreenSnapshot> snapshots;
  // Runs after each snapshot, for a test that notes more of that moment.
  std::function<void()> on_snapshot;

 private:
  platform::Keyboard& keyboard_;
  const platform::Console& console_;
  bool was_pressed_ = false;
};

}  // namespace app
