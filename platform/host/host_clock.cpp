// The host's clocks, sleeps and speaker.
#include "platform/host/host_clock.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/terminal_console.h"

namespace platform::host {
namespace {

// The PC's timer input clock: KIOCSOUND takes its divisor, as port 42h did.
constexpr unsigned long kTimerHertz = 1'193'180;

tm LocalNow(long& nanoseconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  nanoseconds = now.tv_nsec;
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return local;
}

}  // namespace

DosDate HostClock::Date() {
  long nanoseconds = 0;
  const tm local = LocalNow(nanoseconds);
  return {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mon + 1),
          static_cast<std::uint8_t>(local.tm_mday)};
}

DosTime HostClock::Time() {
  long nanoseconds = 0;
  const tm local = LocalNow(nanoseconds);
  // A leap second reads as 59, as DOS never shows 60.
  return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
          static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
          static_cast<std::uint8_t>(nanoseconds / 10'000'000)};
}

std::int64_t HostClock::MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void HostClock::Delay(std::uint32_t milliseconds) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  waits_.DelayUntil(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec +
                    static_cast<std::int64_t>(milliseconds) * 1'000'000);
}

void HostClock::DelayUntil(std::int64_t monotonic_milliseconds) {
  // Far beyond any wait the door makes, and well inside the nanoseconds' range.
  constexpr std::int64_t kFarMilliseconds = std::int64_t{1} << 40;
  waits_.DelayUntil(std::min(monotonic_milliseconds, kFarMilliseconds) * 1'000'000);
}

void HostClock::IdleWait(std::uint32_t max_milliseconds) { waits_.WaitForInput(max_milliseconds); }

void HostClock::IdleWaitUntil(std::uint32_t, const WakeTimes& wake) {
  std::int64_t until = wake.door_acts;
  if (clocks_seen_ && clocks_seen_()) until = std::min(until, wake.clocks_change);
  const std::int64_t longest = carrier_asked_ && carrier_asked_() ? kCarrierAskMilliseconds : kLongestIdleMilliseconds;
  waits_.WaitForInputUntil(std::min(until, MonotonicMilliseconds() + longest));
}

void HostClock::PauseForInput(std::int64_t until_milliseconds) { waits_.WaitForInputUntil(until_milliseconds); }

HostSpeaker::HostSpeaker() {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // Only a virtual console answers KDGKBTYPE; pseudo-terminals and serial lines do not.
  char keyboard_type = 0;
  if (::ioctl(fd, KDGKBTYPE, &keyboard_type) != 0 || ::ioctl(fd, KIOCSOUND, 0) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  RememberSoundDevice(fd_);
}

HostSpeaker::~HostSpeaker() {
  if (fd_ < 0) return;
  NoSound();
  ForgetSoundDevice();
  ::close(fd_);
}

void HostSpeaker::Sound(std::uint16_t hertz) {
  if (hertz == 0) {
    NoSound();
    return;
  }
  if (fd_ < 0) return;
  // Below 19 Hz the divisor would not fit the timer's 16 bits.
  ::ioctl(fd_, KIOCSOUND, kTimerHertz / (hertz < 19 ? 19u : hertz));
}

void HostSpeaker::NoSound() {
  if (fd_ < 0) return;
  ::ioctl(fd_, KIOCSOUND, 0);
}

}  // namespace platform::host
