// The host realisation of the clock service.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/host/wait_set.h"

namespace platform::host {

// The machine's clocks; delays sleep and idle waits sleep on the door's inputs.
class HostClock : public Clock {
 public:
  // Sleeps on `waits`, which must outlive the clock.
  explicit HostClock(WaitSet& waits) : waits_(waits) {}

  DosDate Date() override;
  DosTime Time() override;
  std::int64_t MonotonicMilliseconds() override;
  // Pending output and the sysop's screen go out first; then sleeps the whole
  // time, signals notwithstanding, except SIGHUP and SIGTERM, which end it at once.
  void Delay(std::uint32_t milliseconds) override;
  void DelayUntil(std::int64_t monotonic_milliseconds) override;
  void IdleWait(std::uint32_t max_milliseconds) override;
  // Sleeps on the door's inputs up to the next moment the door has work: the
  // clocks' change only while someone can see the status line.
  void IdleWaitUntil(std::uint32_t max_milliseconds, const WakeTimes& wake) override;
  void PauseForInput(std::int64_t until_milliseconds) override;

  // Whether the status line's clocks are seen (the sysop's screen is drawn, or
  // its image is kept); without this, they are taken as unseen.
  void SetClocksSeen(std::function<bool()> seen) { clocks_seen_ = std::move(seen); }

  // Whether a caller's line must be asked for its carrier; while it must, an
  // idle wait lasts at most kCarrierAskMilliseconds.
  void SetCarrierAsked(std::function<bool()> asked) { carrier_asked_ = std::move(asked); }

  // The longest idle wait when nothing but input is due: input, a hang-up and
  // the signals end it earlier, so this only bounds what nobody announced.
  static constexpr std::int64_t kLongestIdleMilliseconds = 60'000;
  // How soon a caller who dropped DCD is noticed at an idle wait.
  static constexpr std::int64_t kCarrierAskMilliseconds = 1'000;

 private:
  WaitSet& waits_;
  std::function<bool()> clocks_seen_;
  std::function<bool()> carrier_asked_;
};

// The Linux console's speaker when the controlling terminal is a virtual console
// that lets the door sound it; silent everywhere else. How long a tone lasts is
// the caller's delay either way.
class HostSpeaker : public Speaker {
 public:
  HostSpeaker();
  ~HostSpeaker() override;
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;

  // 0 Hz silences.
  void Sound(std::uint16_t hertz) override;
  void NoSound() override;
  bool CanSound() const override { return Audible(); }
  bool Audible() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::host
