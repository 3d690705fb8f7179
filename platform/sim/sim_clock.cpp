// Virtual time for tests.
#include "platform/sim/sim_clock.h"

#include <algorithm>
#include <numeric>

namespace platform {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last: 2026-01-05 belongs to year 2025,
  // 2026-12-22 to 2026.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years. The -399 rounds down for negative years: -1 gives era -1, not 0.
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  // With March as month 0, 22 December is month 9: (153 * 9 + 2) / 5 = 275, plus 21 makes day 296.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // The leap days are taken out before the division, so day 1460 stays in year 3: (1460 - 1) / 365
  // = 3.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Undoes the month formula above: day 296 gives 1482 / 153 = 9, December, and 296 - 275 + 1 =
  // 22.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

SimClock::SimClock() { SetWallClock(2026, 12, 22, 10, 0, 0); }

void SimClock::SetWallClock(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t wall_ms =
      (DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000;
  // Only the base changes, so the monotonic clock and scripted events are not disturbed when a
  // test sets the date.
  wall_base_ms_ = wall_ms - now_ms_;
}

DosDate SimClock::Date() {
  now_ms_ += kReadingStepMilliseconds;
  const std::int64_t ms = WallMilliseconds();
  // Rounds down before 1970 as well: -1 ms is day -1, not day 0.
  const std::int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  return {static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(day)};
}

DosTime SimClock::Time() {
  now_ms_ += kReadingStepMilliseconds;
  std::int64_t in_day = WallMilliseconds() % 86'400'000;
  // The remainder keeps the sign: -1 becomes 86'399'999, which reads 23:59:59.99.
  if (in_day < 0) in_day += 86'400'000;
  return {static_cast<std::uint8_t>(in_day / 3'600'000),
          static_cast<std::uint8_t>(in_day / 60'000 % 60),
          static_cast<std::uint8_t>(in_day / 1000 % 60),
          static_cast<std::uint8_t>(in_day / 10 % 100)};
}

std::int64_t SimClock::MonotonicMilliseconds() {
  now_ms_ += kReadingStepMilliseconds;
  return now_ms_ + monotonic_offset_ms_;
}

void SimClock::Delay(std::uint32_t milliseconds) {
  // Records the time asked for, without the lateness; a delay of 0 is recorded too but never wakes
  // late.
  delays_.push_back(milliseconds);
  now_ms_ += milliseconds;
  if (milliseconds > 0) now_ms_ += wake_lateness_ms_;
}

void SimClock::DelayUntil(std::int64_t monotonic_milliseconds) {
  // Reading the clock here would move it: the moment is compared as it stands.
  const std::int64_t left = monotonic_milliseconds - (now_ms_ + monotonic_offset_ms_);
  // A long wait is cut to kLongestDelayMilliseconds, so one call can return before the moment.
  Delay(left > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(left, kLongestDelayMilliseconds)) : 0);
}

void SimClock::IdleWait(std::uint32_t max_milliseconds) {
  ++idle_waits_;
  std::int64_t until = now_ms_ + max_milliseconds;
  for (const NextEvent& source : sources_) {
    // Events at or before the present do not shorten the wait, or one left unread would hold time
    // still.
    if (const auto next = source(); next && *next > now_ms_ && *next < until) until = *next;
  }
  // A wait of 0 still moves time by 1 ms, so a loop that polls with it advances.
  now_ms_ = until > now_ms_ ? until : now_ms_ + 1;
}

void SimClock::IdleWaitUntil(std::uint32_t max_milliseconds, const WakeTimes& wake) {
  if (!host_like_waits_) {
    IdleWait(max_milliseconds);
    return;
  }
  SleepUntil(clocks_seen_ ? std::min(wake.door_acts, wake.clocks_change) : wake.door_acts);
}

void SimClock::PauseForInput(std::int64_t until_milliseconds) {
  if (host_like_waits_) SleepUntil(until_milliseconds);
}

void SimClock::SleepUntil(std::int64_t monotonic_ms) {
  const std::int64_t now = now_ms_ + monotonic_offset_ms_;
  // A moment already passed neither moves time nor counts as a sleep.
  if (monotonic_ms <= now) return;
  // Turns the monotonic moment into virtual time by way of the difference, and ends one sleep
  // after 60'000 ms at the latest.
  std::int64_t until = now_ms_ + std::min<std::int64_t>(monotonic_ms - now, 60'000);
  for (const NextEvent& source : sources_) {
    if (const auto next = source(); next && *next > now_ms_) until = std::min(until, *next);
  }
  ++sleeps_;
  now_ms_ = until;
}

std::int64_t SimClock::TotalDelayMilliseconds() const {
  return std::accumulate(delays_.begin(), delays_.end(), std::int64_t{0});
}

}  // namespace platform
