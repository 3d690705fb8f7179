// The clock and speaker services: DOS date and time, milliseconds, delays, idle waits, tones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform {

struct DosDate {
  std::uint16_t year = 1980;
  std::uint8_t month = 1;  // 1-12
  std::uint8_t day = 1;    // 1-31
};

struct DosTime {
  std::uint8_t hour = 0;  // 0-23
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t hundredths = 0;
};

// When a waiting door next has work to do while nothing arrives, as readings of
// MonotonicMilliseconds. A moment at or before the present means at once.
struct WakeTimes {
  static constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  // The status line's clocks show something new: only a drawn screen needs it.
  std::int64_t clocks_change = kNever;
  // A warning or a limit of the caller's time or idle time is due.
  std::int64_t door_acts = kNever;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local wall clock, as DOS reports it.
  virtual DosDate Date() = 0;
  virtual DosTime Time() = 0;
  // Milliseconds on a clock that never jumps (no daylight saving, no setting of the
  // wall clock); only differences mean anything.
  virtual std::int64_t MonotonicMilliseconds() = 0;
  // Waits the given time. Pending output to the caller leaves first.
  virtual void Delay(std::uint32_t milliseconds) = 0;
  // Waits until MonotonicMilliseconds reads `monotonic_milliseconds`; pending
  // output leaves first. A moment already past returns at once. Steps timed from
  // one start keep their pace however late any one wake-up is.
  virtual void DelayUntil(std::int64_t monotonic_milliseconds) {
    const std::int64_t left = monotonic_milliseconds - MonotonicMilliseconds();
    Delay(left > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(left, kLongestDelayMilliseconds)) : 0);
  }
  static constexpr std::int64_t kLongestDelayMilliseconds = std::numeric_limits<std::uint32_t>::max();
  // Gives idle time away: returns when input may be waiting (keyboard or a
  // caller's line) or at the latest after the given time. Never spins.
  virtual void IdleWait(std::uint32_t max_milliseconds) = 0;
  // An idle wait told when the door next has work: a host may sleep past
  // max_milliseconds up to that moment, input still ending the wait at once.
  // Without its own way of knowing, a clock waits as IdleWait does.
  virtual void IdleWaitUntil(std::uint32_t max_milliseconds, const WakeTimes& wake) {
    (void)wake;
    IdleWait(max_milliseconds);
  }
  // Between two polls that found nothing: sleeps until input may be waiting or the
  // clock reads `until_milliseconds`, whichever comes first. By default it returns
  // at once, for a clock whose readings already take time of their own.
  virtual void PauseForInput(std::int64_t until_milliseconds) { (void)until_milliseconds; }
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(std::uint16_t hertz) = 0;
  virtual void NoSound() = 0;
  // False when no tone can be heard, so that a caller may just wait a tone's time.
  virtual bool CanSound() const { return true; }
};

}  // namespace platform
