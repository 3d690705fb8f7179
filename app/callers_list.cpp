// The callers list: header, a coloured row per LASTCALL.BBS record, MORE prompt, totals.
#include "app/callers_list.h"

#include <array>
#include <string>

#include "app/app_state.h"
#include "app/text_cursor.h"
#include "kit/ansi_avatar.h"
#include "kit/colour.h"
#include "kit/display_file.h"
#include "kit/door_session.h"
#include "kit/input.h"
#include "kit/output.h"
#include "kit/text_helpers.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/services.h"

namespace app {

namespace {

constexpr std::string_view kHeaderFileName = "QUORVHDR.ANS";
constexpr std::string_view kColumnHeadings =
    "## UserName/Handle    Node  BaudRate  LogOn  LogOff  Times  Location";
constexpr std::string_view kPageTitle =
    "QUORVA.EXE * Quorvane Door for RemoteAccess 2.xx by Halvering";

struct Run {
  std::uint8_t colour;
  std::int16_t count;
};
constexpr std::array<Run, 11> kColumnRuleRuns = {
    {{1, 1}, {9, 4}, {1, 8}, {9, 11}, {1, 6}, {9, 13}, {1, 18}, {9, 11}, {1, 3}, {9, 4}, {1, 1}}};
constexpr std::array<Run, 12> kPageEndRuleRuns = {{{1, 1},
                                                   {1, 1},
                                                   {9, 4},
                                                   {1, 8},
                                                   {9, 11},
                                                   {1, 6},
                                                   {9, 13},
                                                   {1, 18},
                                                   {9, 11},
                                                   {1, 3},
                                                   {9, 3},
                                                   {1, 1}}};

// Inside a MORE cycle each wait ends where the cycle's schedule says, so a
// wake-up that comes late (a busy host) shortens the next wait instead of
// stretching the whole cycle.
void Wait(std::uint32_t milliseconds) {
  platform::Clock& clock = *platform::Installed().clock;
  if (!State.MoreCycleDue) {
    clock.Delay(milliseconds);
    return;
  }
  *State.MoreCycleDue += milliseconds;
  clock.DelayUntil(*State.MoreCycleDue);
}

void ColourSay(std::uint8_t colour, const Text& text) {
  kit::SetColour(colour);
  Say(text);
}

Text HeaderTitleField() {
  constexpr std::string_view kLeft = "Quorvane for RemoteAccess 2.xx";
  constexpr std::string_view kRight = "By Halvering ";
  Text field = kLeft;
  field.Append(RepeatText(" ", static_cast<std::int16_t>(77 - kLeft.size() - kRight.size())));
  field.Append(kRight);
  return field;
}

void BuiltInHeaderArt(bool redraw) {
  Text top;
  if (redraw) top.Append("\x1b[255D");
  // Each reset names its foreground and background, whatever the terminal's defaults.
  top.Append("\x1b[1C\x1b[0;1;37;40m");
  top.Append(RepeatText("\xDC", 78));
  SayAnsi(top);

  Text bar = " \x1b[0;30;47m\x1b[0;30;47m \x1b[0;30;47m";
  bar.Append(HeaderTitleField());
  bar.Append("\x1b[40m \x1b[0;1;30;40m ");
  bar.Append(RepeatText("\xDF", 78));
  bar.Append("\x1b[0;37;40m");
  SayAnsi(bar);
}

Text TwoDigitNumber(std::uint16_t value) {
  Text text;
  if (value < 10) text.Append('0');
  text.Append(NumberText(value));
  return text;
}

Text NodeText(std::uint8_t node) {
  Text text = node < 10 ? " 0" : " ";
  text.Append(NumberText(node));
  text.Append("    ");
  return text;
}

}  // namespace

void Say(const Text& text) { kit::SendText(text); }
void SayLine(const Text& text) { kit::SendLine(text, 1); }
void SayAnsi(const Text& text) { kit::SendAnsi(text, 1); }

Text VisibleText(const Text& text) {
  Text visible = text;
  for (std::size_t i = 0; i < visible.Length(); ++i) {
    const auto byte = static_cast<unsigned char>(visible[i]);
    if (byte < 32 || byte == 127) visible[i] = kVisibleControl;
  }
  return visible;
}

bool HasWholeRecord(std::int64_t file_size, std::uint16_t record_index) {
  if (record_index >= kLastRecordIndex) return false;
  const std::int64_t record_end =
      static_cast<std::int64_t>(kLastCallRecordSize) * (static_cast<std::int64_t>(record_index) + 1);
  return record_end <= file_size;
}

void ColumnRule(bool set_first_colour) {
  bool first = true;
  for (const Run& run : kColumnRuleRuns) {
    if (!first || set_first_colour) kit::SetColour(run.colour);
    first = false;
    Say(RepeatText("\xC4", run.count));
  }
}

void PageEndRule() {
  // Where the row before left the cursor follows the PC's wrap and backspace
  // rules; a terminal that wraps late or backs up across rows stands elsewhere,
  // so the rule's start is named. The local cursor is window-relative, as are
  // the rows the door sends.
  if (kit::DoorSession.GraphicsMode == kit::GraphicsMode::Ansi) {
    const platform::Console& console = *platform::Installed().console;
    kit::MoveCursor(console.CursorColumn(), console.CursorRow());
  }
  for (const Run& run : kPageEndRuleRuns) ColourSay(run.colour, RepeatText("\xC4", run.count));
}

void ListHeader(bool redraw) {
  if (FileExists(kHeaderFileName)) {
    kit::ShowDisplayFile(kHeaderFileName);
  } else {
    BuiltInHeaderArt(redraw);
  }
  ColumnRule(true);
  kit::SetColour(15);
  kit::SetBackground(1);
  Say(PadTo(kColumnHeadings, 80));
  kit::SetColour(1);
  kit::SetBackground(0);
  ColumnRule(false);
}

void WriteCallerRow(const LastCallRecord& record) {
  const auto row = static_cast<std::uint8_t>(State.ListRow);

  kit::MoveCursor(1, row);
  kit::SetColour(10);
  Say(TwoDigitNumber(State.CallerNumber) + " ");

  kit::SetColour(15);
  Say(VisibleText(State.UseAlias ? Text(record.CallerHandle) : Text(record.CallerName)));

  kit::MoveCursor(23, row);
  kit::SetColour(13);
  Say(NodeText(record.Node));

  kit::SetColour(5);
  kit::MoveCursor(29, row);
  if (record.Baud == 0) {
    ColourSay(9, "L");
    ColourSay(11, "o");
    ColourSay(3, "c");
    ColourSay(15, "al");
  } else {
    Say(NumberText(record.Baud));
  }

  kit::MoveCursor(39, row);
  kit::SetColour(11);
  SayLine(VisibleText(record.LogOn));

  kit::MoveCursor(46, row);
  SayLine(VisibleText(record.LogOff));

  kit::SetColour(3);
  kit::MoveCursor(54, row);
  if (record.Times == 1) {
    ColourSay(137, "N");
    ColourSay(139, "e");
    ColourSay(131, "w");
    kit::SetColour(143);
    SayLine("!");
  } else {
    SayLine(kit::LongToText(record.Times));
  }

  // The spaces blank the rest of the row; the backspaces stop at column 1 of the next.
  kit::SetColour(7);
  kit::MoveCursor(61, row);
  Text location = VisibleText(record.Location);
  location.Append(RepeatText(" ", 20));
  location.Append(RepeatText("\b", 20));
  Say(location);
}

void SpinGlyph() {
  struct Step {
    std::uint8_t colour;
    const char* glyph;
  };
  constexpr std::array<Step, 8> kSteps = {{{15, "\xB3"},
                                          {11, "/"},
                                          {3, "-"},
                                          {9, "\\"},
                                          {1, "\xB3"},
                                          {15, "/"},
                                          {11, "-"},
                                          {3, "\\"}}};
  HideCursor();
  for (const Step& step : kSteps) {
    ColourSay(step.colour, step.glyph);
    Wait(20);
    Say("\b");
  }
  ColourSay(15, "\xB3");
  Say("\b");
}

void MoreAnimation(bool new_wait) {
  kit::PurgeInput();
  kit::FlushOutput();
  State.MoreCycleDue = platform::Installed().clock->MonotonicMilliseconds();
  const auto three_dots = [] {
    kit::SetColour(11);
    for (int i = 0; i < 3; ++i) {
      Say(".");
      Wait(40);
    }
  };
  three_dots();
  ColourSay(3, "\xFA");
  for (const char* letter : {"M", "O", "R", "E", "!", "!"}) {
    SpinGlyph();
    ColourSay(9, letter);
    Wait(40);
  }
  ColourSay(3, "\xFA");
  three_dots();
  Say(" ");
  Wait(200);
  for (int i = 0; i < 15; ++i) {
    Say("\b \b");
    Wait(40);
  }
  State.MoreCycleDue.reset();
  // Once a cycle: a caller who walks away from the prompt is ended for
  // inactivity or the time limit as at any other wait, and the node is freed.
  kit::WatchPass(new_wait);
}

void PageEnd(const Text& message) {
  PageEndRule();
  kit::SetColour(8);
  SayLine(CentreIn(kPageTitle, 80));
  kit::SetColour(135);
  Say(CentreIn(message, 80));
  SayLine("");
  Say(RepeatText(" ", 33));
  bool new_wait = true;
  do {
    MoreAnimation(new_wait);
    new_wait = false;
  } while (!kit::KeyWaiting());
}

void RunCallersList() {
  platform::RecordFile& file = *State.LastCalls;
  kit::ClearScreen();
  ListHeader(false);
  while (true) {
    std::int64_t file_size = 0;
    platform::Check(file.SizeInBytes(file_size), "FileSize(LASTCALL.BBS)");
    // Only whole records: the BBS may be appending one right now.
    if (!HasWholeRecord(file_size, State.RecordIndex)) break;
    std::array<std::uint8_t, kLastCallRecordSize> bytes{};
    platform::Check(file.Seek(State.RecordIndex), "Seek(LASTCALL.BBS)");
    platform::Check(file.Read(bytes), "Read(LASTCALL.BBS)");
    ++State.RecordIndex;
    const LastCallRecord record = DecodeLastCall(bytes);
    if (record.Hidden()) continue;

    WriteCallerRow(record);
    ++State.ListRow;
    ++State.CallerNumber;
    if (State.CallerNumber % kRowsPerPage == 1) {
      Text so_far = "There's ";
      so_far.Append(NumberText(static_cast<std::uint16_t>(State.CallerNumber - 1)));
      so_far.Append(" Callers So Far!");
      PageEnd(so_far);
      kit::ClearScreen();
      ListHeader(true);
      State.ListRow = kFirstListRow;
    }
  }
  Text total = "Total of ";
  total.Append(NumberText(static_cast<std::uint16_t>(State.CallerNumber - 1)));
  total.Append(" Callers to ");
  total.Append(State.Config.BoardName);
  PageEnd(total);
}

}  // namespace app
