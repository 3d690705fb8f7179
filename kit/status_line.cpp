// The sysop's status line in screen memory, its clocks, and the session guard that redraws it.
#include "kit/status_line.h"

#include <cstdint>
#include <string_view>

#include "kit/door_session.h"
#include "kit/kit_constants.h"
#include "kit/session_encoder.h"
#include "kit/text_helpers.h"
#include "platform/services.h"

namespace kit {
namespace {

using platform::kScreenColumns;
using platform::kScreenRows;

// Paints the sysop's bar directly into screen memory and keeps the door's text window clear of it.
// CheckSession compares StatusRow with DrawnStatusRow and, when they differ, runs DrawStatusLine,
// which resizes the window, restores the cursor, blanks the former row and draws the bar. The two
// clocks are written separately, into gaps the label text leaves for them. PutScreenText bypasses
// the window, so drawing the bar neither moves the cursor nor scrolls.
constexpr std::size_t kPartLength = 21;  // of the alias and of the name on the bar
constexpr std::uint8_t kNameColumn = 2;
constexpr std::uint8_t kMultitaskerColumn = 44;
constexpr std::uint8_t kRateColumn = 49;
constexpr std::uint8_t kRateLastColumn = 53;
constexpr std::uint8_t kModeColumn = 55;
constexpr std::uint8_t kLabelColumn = 61;
constexpr std::uint8_t kIdleColumn = 65;
constexpr std::uint8_t kTimeLeftColumn = 74;
constexpr std::int16_t kTimeFieldWidth = 6;
constexpr std::int32_t kIdleShownAfterSeconds = 15;  // a caller who just typed sees 0:00
// The first row at which the status line sits below the door's window.
constexpr int kFirstLowStatusRow = 11;

// A position the console must ignore: off the window in the low direction.
std::uint8_t PositionOrZero(int value) {
  // A bare cast could wrap -246 round to the valid row 10. Zero is refused by PlaceCursor as a row
  // and by SetWindow as a bottom edge.
  return (value < 1 || value > 255) ? 0 : static_cast<std::uint8_t>(value);
}

// Minutes and two-digit seconds, "1:15" for 75; for values of zero or more.
Text ClockText(std::int64_t seconds) {
  return LongToText(static_cast<std::int32_t>(seconds / 60)) + ":" +
         TwoDigits(static_cast<std::int32_t>(seconds % 60));
}

// A clock field stays on its own row, whatever the counters hold.
void PutClock(std::uint8_t column, Text text, std::uint8_t colour) {
  if (DoorSession.StatusRow == 0) return;
  // PutScreenText runs on into the next row, so the cut comes first: column 74 leaves 80 - 74 + 1
  // = 7 characters.
  text.Truncate(kScreenColumns - column + 1u);
  PutScreenText(column, DoorSession.StatusRow, text, colour);
}

Text FirstPart(const Text& text) {
  Text part = text;
  part.Truncate(kPartLength);
  return part;
}

std::string_view MultitaskerTag(Multitasker multitasker) {
  switch (multitasker) {
    case Multitasker::None:
      return "    ";
    case Multitasker::DesqView:
      return "  DV";
    case Multitasker::Os2:
      return "OS/2";
    case Multitasker::Windows:
      return " Win";
  }
  return {};
}

void DrawBar(std::uint8_t row) {
  PutScreenText(1, row, Replicate(kScreenColumns, Text(" ")), DoorSession.StatusBarColour);

  Text alias_part;
  // The full names are compared, ignoring case, before either is cut. On a match alias_part stays
  // empty and the name starts at column 2.
  if (!(UpperName(DoorSession.UserAlias) == UpperName(DoorSession.UserName))) {
    alias_part = FirstPart(DoorSession.UserAlias) + "  ";
  }
  PutScreenText(kNameColumn, row, alias_part, DoorSession.AliasColour);
  PutScreenText(static_cast<std::uint8_t>(kNameColumn + alias_part.Length()), row,
                FirstPart(DoorSession.UserName), DoorSession.UserNameColour);

  PutScreenText(kLabelColumn, row, Text("KP:      TL: "), DoorSession.StatusLabelColour);
  // Drawn after the names because two full parts reach column 45 (2 + 21 + 2 + 21 - 1); the tag
  // then covers the last two cells.
  PutScreenText(kMultitaskerColumn, row, Text(MultitaskerTag(DoorSession.Multitasker)),
                DoorSession.MultitaskerColour);
  PutScreenText(kModeColumn, row, Text(SessionEncoder().Tag()),
                DoorSession.GraphicsModeColour);

  if (DoorSession.BaudRate == 0) {
    PutScreenText(kRateColumn, row, Text("Local"), DoorSession.BaudColour);
  } else {
    const Text rate = LongToText(DoorSession.BaudRate);
    // Right-aligned to end at column 53: 19200 starts at 49, 2400 at 50.
    PutScreenText(static_cast<std::uint8_t>(kRateLastColumn + 1 - rate.Length()), row, rate,
                  DoorSession.BaudColour);
  }
}

}  // namespace

void CheckSession() {
  if (!DoorSession.SessionOpen) {
    DoorSession.DoorError = DoorError::SessionNotOpen;
    return;
  }
  // Compares rows alone; a new colour or name on the same row needs a direct DrawStatusLine call.
  if (DoorSession.StatusRow != DoorSession.DrawnStatusRow) DrawStatusLine();
  DoorSession.DoorError = DoorError::Ok;
}

void PutScreenText(std::uint8_t column, std::uint8_t row, const platform::Text& text,
                   std::uint8_t colour) {
  if (row < 1 || row > kScreenRows) return;
  auto& cells = platform::Installed().console->ScreenMemory();
  // Zero-based cell index: column 74 of row 25 is 24 * 80 + 73 = 1993. Column 0 on row 1 gives -1,
  // and the loop skips that character.
  const int first_cell = (row - 1) * kScreenColumns + (column - 1);
  for (std::size_t i = 0; i < text.Length(); ++i) {
    const int cell = first_cell + static_cast<int>(i);
    if (cell < 0) continue;
    if (cell >= kScreenColumns * kScreenRows) break;
    cells[2u * static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(text[i]);
    cells[2u * static_cast<std::size_t>(cell) + 1] = colour;
  }
}

void DrawStatusLine() {
  platform::Console& console = *platform::Installed().console;
  // Window-relative position, read before SetWindow sends the cursor to the window's corner.
  const std::uint8_t column = console.CursorColumn();
  int row = console.CursorRow();
  const int status_row = DoorSession.StatusRow;

  if (status_row == 0) {
    console.SetWindow(1, 1, kScreenColumns, kScreenRows);
  } else if (status_row < kFirstLowStatusRow) {
    // One row stays free between bar and text: a bar on row 1 starts the window at row 3.
    console.SetWindow(1, static_cast<std::uint8_t>(status_row + 2), kScreenColumns, kScreenRows);
  } else if (status_row <= kScreenRows) {
    const int gap_rows = DoorSession.StatusGapRows;
    const int last_row = status_row - gap_rows - 1;
    if (row > last_row) {
      // Scroll the text under the cursor up out of the rows the bar and its gap take.
      for (int i = 0; i < gap_rows; ++i) console.WriteChar('\n');
      // The feeds must run in the old window, ahead of SetWindow. With the bar on row 25 and a gap
      // of 1, last_row is 23; a cursor at the foot of a full-screen window scrolls twice and row
      // drops from 25 to 23.
      console.WriteLineEnd();
      row -= gap_rows + 1;
    }
    console.SetWindow(1, 1, kScreenColumns, PositionOrZero(last_row));
  }
  console.PlaceCursor(column, PositionOrZero(row));

  if (DoorSession.DrawnStatusRow != DoorSession.StatusRow) {
    if (DoorSession.DrawnStatusRow != 0) {
      PutScreenText(1, DoorSession.DrawnStatusRow, Replicate(kScreenColumns, Text(" ")),
                    kBlankRowColour);
    }
    // Recorded even for a row off the screen, otherwise CheckSession would redraw on every call.
    DoorSession.DrawnStatusRow = DoorSession.StatusRow;
  }

  if (DoorSession.StatusRow != 0) DrawBar(DoorSession.StatusRow);
  console.PlaceCursor(column, PositionOrZero(row));
}

void DrawIdleClock(std::int32_t idle_seconds, bool warning) {
  if (warning) {
    PutClock(kIdleColumn, ClockText(idle_seconds), DoorSession.IdleWarningColour);
    return;
  }
  PutClock(kIdleColumn, idle_seconds > kIdleShownAfterSeconds ? ClockText(idle_seconds) : Text("0:00"),
           DoorSession.IdleColour);
}

void DrawTimeLeftClock(std::int32_t seconds_left) {
  if (seconds_left <= 0) {
    // Widened before negating, since the smallest 32-bit value has no positive twin. -75 gives
    // "-1:15", and the padding wipes digits left by a longer text.
    PutClock(kTimeLeftColumn, PadRight(Text("-") + ClockText(-std::int64_t{seconds_left}), kTimeFieldWidth),
             DoorSession.TimeOverColour);
    return;
  }
  PutClock(kTimeLeftColumn, PadRight(ClockText(seconds_left), kTimeFieldWidth), DoorSession.TimeLeftColour);
}

}  // namespace kit
