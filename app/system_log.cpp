// The start and end lines the door appends to the BBS's system log.
#include "app/system_log.h"

#include <string>

#include "app/app_state.h"
#include "app/callers_list.h"
#include "app/text_cursor.h"
#include "platform/process.h"
#include "platform/services.h"

namespace app {

namespace {

Text TwoDigitText(int value) {
  Text text;
  if (value < 10) text.Append('0');
  text.Append(std::to_string(value));
  return text;
}

// Without a log (a BBS whose log the door does not know, and no --log) the lines are not written.
void AppendLine(std::string_view line) {
  if (!State.SystemLog) return;
  platform::TextFile& log = *State.SystemLog;
  // One write per line: doors on other nodes appending to the same log never
  // land inside it.
  platform::Check(log.WriteLine(line), "WriteLn(" + log.HostPath() + ")");
}

}  // namespace

Text ClockText12() {
  const platform::DosTime now = platform::Installed().clock->Time();
  int hour = now.hour % 12;
  if (hour == 0) hour = 12;
  Text text = TwoDigitText(hour);
  text.Append(':');
  text.Append(TwoDigitText(now.minute));
  text.Append(now.hour < 12 ? 'a' : 'p');
  return text;
}

void WriteLogRule() { AppendLine(RepeatText("\xC4", 79).View()); }

void WriteLogLine(std::string_view message) {
  Text line = ClockText12();
  // A caller's name comes from the drop file: its control bytes would act on
  // the terminal of a sysop who follows the log (a window title, a clear).
  line.Append(VisibleText(Text(message)));
  AppendLine(line.View());
}

}  // namespace app
