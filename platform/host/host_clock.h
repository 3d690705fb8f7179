// The host realisation of the clock service.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform::host {

// The machine's clocks; delays sleep and idle waits sleep on the door's inputs.
class HostClock : public Clock {
 public:
  DosDate Date() override;
  DosTime Time() override;
  std::int64_t MonotonicMilliseconds() override;
  // Pending output and the sysop's screen go out first; then sleeps the whole
  // time, signals notwithstanding.
  void Delay(std::uint32_t milliseconds) override;
  void IdleWait(std::uint32_t max_milliseconds) override;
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
  bool Audible() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::host
