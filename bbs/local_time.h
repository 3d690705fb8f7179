// Local dates and times of Unix seconds, under the TZ the door runs with.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/pascal_text.h"

namespace bbs {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime ToLocal(std::int64_t unix_seconds);
// The Unix seconds of a local date and time (the earlier one where a clock
// change makes it ambiguous).
std::int64_t FromLocal(const LocalTime& time);
// Local midnight at the start of the day `now` falls on, and at the start of
// the day after: 24 hours apart, or 23 or 25 on a day the clocks change.
std::pair<std::int64_t, std::int64_t> LocalDayBounds(std::int64_t now);
// Both moments fall on the same local calendar day.
bool SameLocalDay(std::int64_t a, std::int64_t b);
// "HH:MM", as the list shows a log-on or log-off.
platform::PascalText<5> ClockText(const LocalTime& time);

}  // namespace bbs
