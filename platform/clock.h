// The clock and speaker services: DOS date and time, milliseconds, delays, idle waits, tones.
#pragma once

#include <cstdint>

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
  // Gives idle time away: returns when input may be waiting (keyboard or a
  // caller's line) or at the latest after the given time. Never spins.
  virtual void IdleWait(std::uint32_t max_milliseconds) = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(std::uint16_t hertz) = 0;
  virtual void NoSound() = 0;
};

}  // namespace platform
