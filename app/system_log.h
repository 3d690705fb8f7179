// The system-log lines: their time stamps and their writing.
#pragma once

#include <string_view>

#include "platform/pascal_text.h"

namespace app {

using platform::Text;

// The local time of day on a 12-hour clock, e.g. "02:30p"; midnight is "12:00a".
Text ClockText12();
// Appends a rule of 79 characters 196 to the open system log.
void WriteLogRule();
// Appends ClockText12 followed directly by the message to the open system log;
// the message's control bytes are written as VisibleText shows them.
void WriteLogLine(std::string_view message);

}  // namespace app
