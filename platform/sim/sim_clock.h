// The simulated clock: virtual time driven by delays and scripted events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace platform {

// Virtual time: moves only on Delay, on IdleWait (to the next scripted event or
// the end of the wait) and by one step per reading, so no polling loop spins
// forever and a whole door run takes milliseconds.
class SimClock : public Clock {
 public:
  static constexpr std::int64_t kReadingStepMilliseconds = 1;

  SimClock();

  DosDate Date() override;
  DosTime Time() override;
  std::int64_t MonotonicMilliseconds() override;
  void Delay(std::uint32_t milliseconds) override;
  // Records the time left to the moment (0 when it has passed) as a delay.
  void DelayUntil(std::int64_t monotonic_milliseconds) override;
  void IdleWait(std::uint32_t max_milliseconds) override;
  // As IdleWait, unless host-like waits are on: then a sleep to the moment told
  // (the clocks' change only when they are seen), ending at a scripted event.
  void IdleWaitUntil(std::uint32_t max_milliseconds, const WakeTimes& wake) override;
  // Returns at once, unless host-like waits are on: then a sleep as above.
  void PauseForInput(std::int64_t until_milliseconds) override;

  // Waits as the host makes them, for tests of what the kit tells its waits.
  void UseHostLikeWaits(bool clocks_seen) {
    host_like_waits_ = true;
    clocks_seen_ = clocks_seen;
  }
  // Host-like waits that moved time.
  int Sleeps() const { return sleeps_; }

  // Virtual milliseconds since the simulation started.
  std::int64_t Now() const { return now_ms_; }
  void Advance(std::int64_t milliseconds) { now_ms_ += milliseconds; }
  // Sets the wall clock that Date and Time read at the current virtual moment.
  void SetWallClock(int year, int month, int day, int hour, int minute, int second);
  // Every delay that sleeps wakes this much late, as on a loaded host.
  void SetWakeLateness(std::int64_t milliseconds) { wake_lateness_ms_ = milliseconds; }
  // Sets how far the monotonic clock reads ahead of virtual time.
  void SetMonotonicOffset(std::int64_t milliseconds) { monotonic_offset_ms_ = milliseconds; }

  // A source of scripted events; returns the virtual time of its next one.
  using NextEvent = std::function<std::optional<std::int64_t>()>;
  void AddEventSource(NextEvent source) { sources_.push_back(std::move(source)); }

  const std::vector<std::uint32_t>& Delays() const { return delays_; }
  std::int64_t TotalDelayMilliseconds() const;
  int IdleWaits() const { return idle_waits_; }

 private:
  std::int64_t WallMilliseconds() const { return wall_base_ms_ + now_ms_; }
  // Sleeps until the monotonic clock reads `monotonic_ms` or the next scripted
  // event comes, whichever is first.
  void SleepUntil(std::int64_t monotonic_ms);

  std::int64_t now_ms_ = 0;
  std::int64_t wall_base_ms_ = 0;  // wall-clock ms since 1970 at virtual time 0
  std::int64_t monotonic_offset_ms_ = 1'000'000;
  std::int64_t wake_lateness_ms_ = 0;
  std::vector<NextEvent> sources_;
  std::vector<std::uint32_t> delays_;
  int idle_waits_ = 0;
  bool host_like_waits_ = false;
  bool clocks_seen_ = false;
  int sleeps_ = 0;
};

}  // namespace platform
