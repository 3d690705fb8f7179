// Local dates and times of Unix seconds.
#include "bbs/local_time.h"

#include <ctime>

namespace bbs {

// Converts between Unix seconds and local calendar fields through localtime_r and mktime, and
// builds day bounds, same-day tests and clock text on those fields. A moment that cannot be
// converted comes back as LocalTime's defaults, 1970-01-01 00:00:00, not as an error.
LocalTime ToLocal(std::int64_t unix_seconds) {
  const auto seconds = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::int64_t FromLocal(const LocalTime& time) {
  std::tm parts{};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  // A negative value has mktime work out whether summer time applies; 0 would put summer dates an
  // hour off.
  parts.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&parts));
}

std::pair<std::int64_t, std::int64_t> LocalDayBounds(std::int64_t now) {
  LocalTime day = ToLocal(now);
  day.hour = day.minute = day.second = 0;
  const std::int64_t midnight = FromLocal(day);
  ++day.day;  // mktime carries the 32nd into the next month
  return {midnight, FromLocal(day)};
}

bool SameLocalDay(std::int64_t a, std::int64_t b) {
  const LocalTime first = ToLocal(a);
  const LocalTime second = ToLocal(b);
  return first.year == second.year && first.month == second.month && first.day == second.day;
}

platform::PascalText<5> ClockText(const LocalTime& time) {
  // The % 10 keeps each place to one digit: 7:05 gives '0', '7', ':', '0', '5'.
  const char text[5] = {static_cast<char>('0' + time.hour / 10 % 10), static_cast<char>('0' + time.hour % 10), ':',
                        static_cast<char>('0' + time.minute / 10 % 10), static_cast<char>('0' + time.minute % 10)};
  return std::string_view(text, 5);
}

}  // namespace bbs
