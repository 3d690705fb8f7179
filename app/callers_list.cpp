// The callers list: header, a coloured row per call of the day, MORE prompt, totals.
#include "app/callers_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/text_cursor.h"
#include "kit/ansi_avatar.h"
#include "kit/ansi_encoder.h"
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
  if (redraw) top.Append(kit::AnsiCursorLeft(255));
  // Each reset names its foreground and background, whatever the terminal's defaults.
  top.Append(kit::AnsiCursorRight(1)).Append(kit::AnsiColourInFull(0x0F));
  top.Append(RepeatText("\xDC", 78));
  SayAnsi(top);

  // The bar's last space fills column 80; the shadow row goes on after the wrap.
  const Text bar_colour = kit::AnsiColourInFull(0x70);
  Text bar = " ";
  bar.Append(bar_colour).Append(bar_colour).Append(" ").Append(bar_colour);
  bar.Append(HeaderTitleField());
  bar.Append(kit::AnsiBackground(0)).Append(" ");
  kit::SendAnsi(bar, 0);
  PlaceAfterWrap();
  Text shadow = kit::AnsiColourInFull(0x08);
  shadow.Append(" ");
  shadow.Append(RepeatText("\xDF", 78));
  shadow.Append(kit::AnsiColourInFull(0x07));
  SayAnsi(shadow);
}

Text TwoDigitNumber(std::uint16_t value) {
  Text text;
  if (value < 10) text.Append('0');
  text.Append(NumberText(value));
  return text;
}

Text NodeText(std::uint16_t node) {
  Text text = node < 10 ? " 0" : " ";
  text.Append(NumberText(node));
  text.Append("    ");
  return text;
}

}  // namespace

Text VisibleText(const Text& text) {
  Text visible = text;
  for (std::size_t i = 0; i < visible.Length(); ++i) {
    const auto byte = static_cast<unsigned char>(visible[i]);
    if (byte < 32 || byte == 127) visible[i] = kVisibleControl;
  }
  return visible;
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
  // so the rule's start is named.
  PlaceAfterWrap();
  // Started after a long location, the rule runs on into the next row.
  for (const Run& run : kPageEndRuleRuns) {
    kit::SetColour(run.colour);
    SayInRows(RepeatText("\xC4", run.count));
  }
}

void ListHeader(bool redraw) {
  if (FileExists(kHeaderFileName)) {
    kit::ShowDisplayFile(kHeaderFileName);
    // A file that fills its last row to column 80 ends on the PC's wrap.
    PlaceAfterWrap();
  } else {
    BuiltInHeaderArt(redraw);
  }
  // Each of the block's rows fills all 80 columns.
  ColumnRule(true);
  PlaceAfterWrap();
  kit::SetColour(15);
  kit::SetBackground(1);
  Say(PadTo(kColumnHeadings, 80));
  PlaceAfterWrap();
  kit::SetColour(1);
  kit::SetBackground(0);
  ColumnRule(false);
}

void WriteCallerRow(const bbs::Call& call) {
  const auto row = static_cast<std::uint8_t>(State.ListRow);

  kit::MoveCursor(1, row);
  kit::SetColour(10);
  Say(TwoDigitNumber(State.CallerNumber) + " ");

  kit::SetColour(15);
  Say(VisibleText(State.UseAlias ? Text(call.Handle) : Text(call.Name)));

  kit::MoveCursor(23, row);
  kit::SetColour(13);
  // A cell the store lacks is blanked, so a long name under it does not show through.
  Say(call.Node ? NodeText(*call.Node) : RepeatText(" ", 6));

  kit::SetColour(5);
  kit::MoveCursor(29, row);
  if (!call.Rate) {
    Say(PadTo(VisibleText(call.Connection), 10));
  } else if (*call.Rate == 0) {
    ColourSay(9, "L");
    ColourSay(11, "o");
    ColourSay(3, "c");
    ColourSay(15, "al");
  } else {
    Say(kit::LongToText(static_cast<std::int32_t>(std::min<std::uint32_t>(*call.Rate, 0x7FFFFFFF))));
  }

  kit::MoveCursor(39, row);
  kit::SetColour(11);
  SayLine(VisibleText(call.LogOn));

  kit::MoveCursor(46, row);
  SayLine(call.Online ? Text(kOnlineText) : VisibleText(call.LogOff));

  kit::SetColour(3);
  kit::MoveCursor(54, row);
  if (call.FirstCall) {
    ColourSay(137, "N");
    ColourSay(139, "e");
    ColourSay(131, "w");
    kit::SetColour(143);
    SayLine("!");
  } else if (call.Times) {
    SayLine(kit::LongToText(*call.Times));
  } else {
    SayLine("");
  }

  // The spaces blank the rest of the row and, as the PC wraps them, the
  // start of the next; the backspaces stop at column 1 of the next.
  kit::SetColour(7);
  kit::MoveCursor(61, row);
  Text location = VisibleText(call.Location);
  location.Append(RepeatText(" ", 20));
  SayInRows(location);
  Say(RepeatText("\b", 20));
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
  SayInRows(CentreIn(kPageTitle, 80));
  SayLine("");
  kit::SetColour(135);
  SayInRows(CentreIn(message, 80));
  SayLine("");
  Say(RepeatText(" ", 33));
  bool new_wait = true;
  do {
    MoreAnimation(new_wait);
    new_wait = false;
  } while (!kit::KeyWaiting());
}

void RunCallersList(const CallSource& next_call) {
  kit::ClearScreen();
  ListHeader(false);
  // As many rows as LASTCALL.BBS can hold records: CallerNumber is 16-bit.
  for (std::uint32_t shown = 0; shown < kLastRecordIndex; ++shown) {
    const std::optional<bbs::Call> call = next_call();
    if (!call) break;
    WriteCallerRow(*call);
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
  if (State.Store) total.Append(State.Store->BoardName());
  PageEnd(total);
}

void RunCallersList() {
  const bbs::ListChoices& choices = State.ListChoices;
  const Text sysop = State.Store ? State.Store->SysopName() : Text();
  if (bbs::NeedsWholeDay(choices)) {
    // Collapsing and the latest N need the whole day before the first row.
    std::vector<bbs::Call> calls;
    while (State.Store) {
      std::optional<bbs::Call> call = State.Store->NextCall();
      if (!call) break;
      calls.push_back(std::move(*call));
    }
    RunCallersList(bbs::ChooseRows(calls, sysop, choices));
    return;
  }
  RunCallersList([&]() -> std::optional<bbs::Call> {
    while (State.Store) {
      std::optional<bbs::Call> call = State.Store->NextCall();
      if (!call || !bbs::IsHidden(*call, sysop, choices)) return call;
    }
    return std::nullopt;
  });
}

void RunCallersList(const std::vector<bbs::Call>& calls) {
  std::size_t next = 0;
  RunCallersList([&]() -> std::optional<bbs::Call> {
    if (next >= calls.size()) return std::nullopt;
    return calls[next++];
  });
}

}  // namespace app
