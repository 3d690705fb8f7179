// Session open: the driver brought up under its messages, the caller stored; the session clock.
#include "kit/session.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/fossil_port.h"
#include "kit/status_line.h"
#include "kit/text_helpers.h"
#include "platform/fossil.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr std::array<std::int32_t, 12> DaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                         181, 212, 243, 273, 304, 334};

constexpr std::int32_t kMostSecondsKept = 60000;
constexpr std::int32_t kSecondsWhenOverMost = 59999;
constexpr std::uint32_t kDriverSettleMilliseconds = 1000;
constexpr std::size_t kDriverNameLength = 80;
using platform::kScreenColumns;

// Copies the driver's zero-terminated identification, reading no further than
// the field can hold.
PascalText<kDriverNameLength> DriverIdentification(const char* identification) {
  PascalText<kDriverNameLength> name;
  if (identification == nullptr) return name;
  std::size_t length = 0;
  while (length < kDriverNameLength && identification[length] != '\0') ++length;
  name = std::string_view(identification, length);
  return name;
}

void PutStatusMessage(const Text& message) {
  if (DoorSession.StatusRow == 0) return;
  Text row_text = PadRight(message, kScreenColumns);
  row_text.Truncate(kScreenColumns);
  PutScreenText(1, DoorSession.StatusRow, row_text, DoorSession.StatusBarColour);
}

}  // namespace

std::int32_t DosClockSeconds(const platform::DosDate& date, const platform::DosTime& time) {
  const std::size_t month_index = date.month >= 1 && date.month <= 12 ? date.month - 1u : 0u;
  // Unsigned arithmetic wraps where the 32-bit signed count would overflow.
  const std::uint32_t days = static_cast<std::uint32_t>(DaysBeforeMonth[month_index]) + date.day;
  const std::uint32_t years = static_cast<std::uint32_t>(static_cast<std::int32_t>(date.year) - 1980);
  const std::uint32_t seconds = days * 86400u + years * 31536000u + time.hour * 3600u +
                                time.minute * 60u + time.second;
  return static_cast<std::int32_t>(seconds);
}

std::int32_t SessionClock() {
  platform::Clock& clock = *platform::Installed().clock;
  // The calendar count alone would jump at a daylight-saving change or when the
  // wall clock is set, and fall back a day after 29 February; it only gives the
  // starting value, and the monotonic clock counts the seconds from there.
  if (!DoorSession.ClockBaseTaken) {
    const std::int64_t now_ms = clock.MonotonicMilliseconds();
    const platform::DosDate date = clock.Date();
    const platform::DosTime time = clock.Time();
    DoorSession.ClockBaseReading = DosClockSeconds(date, time);
    // Back to the wall clock's last whole second, so that the count ticks where
    // the calendar's seconds do.
    DoorSession.ClockBaseMilliseconds = now_ms - std::int64_t{time.hundredths} * 10;
    DoorSession.ClockBaseTaken = true;
    return DoorSession.ClockBaseReading;
  }
  const std::int64_t elapsed_ms = clock.MonotonicMilliseconds() - DoorSession.ClockBaseMilliseconds;
  const std::int64_t elapsed_seconds = elapsed_ms >= 0 ? elapsed_ms / 1000 : -((-elapsed_ms + 999) / 1000);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(DoorSession.ClockBaseReading) +
                                   static_cast<std::uint32_t>(elapsed_seconds));
}

void OpenSession(std::int32_t port, std::int32_t rate, const Text& name, const Text& alias,
                 std::int32_t seconds, kit::GraphicsMode mode, std::uint8_t status_row) {
  if (DoorSession.SessionOpenHook) DoorSession.SessionOpenHook();
  DoorSession.StatusRow = status_row;
  DoorSession.ComPort = port < 1 ? 1 : port;
  DoorSession.BaudRate = rate;
  DoorSession.FossilActive = true;
  DoorSession.SessionOpen = true;

  if (DoorSession.BaudRate != 0) {
    const platform::Services& services = platform::Installed();
    DrawStatusLine();
    PutStatusMessage(" Initializing Fossil Communications Driver... ");
    DoorSession.LocalBell = false;
    if (services.fossil->Initialise(FossilPort()) == platform::kFossilSignature) {
      const platform::FossilInfo info = services.fossil->DriverInfo(FossilPort());
      DoorSession.FossilDriverName = DriverIdentification(info.identification);
      PutStatusMessage(Text(" Driver: ") + DoorSession.FossilDriverName);
    } else {
      DoorSession.DoorError = DoorError::NoFossilDriver;
    }
    services.clock->Delay(kDriverSettleMilliseconds);
  }

  DoorSession.UserName = name;
  DoorSession.UserAlias = alias;
  DoorSession.GraphicsMode = mode;
  DoorSession.SecondsLeft = seconds > kMostSecondsKept ? kSecondsWhenOverMost : seconds;
  DoorSession.LastClockReading = SessionClock();
  DoorSession.IdleSeconds = 0;
  DrawStatusLine();
}

void OpenSessionFromDropFile(std::uint8_t status_row) {
  OpenSession(DoorSession.ComPort, DoorSession.BaudRate, DoorSession.UserName, DoorSession.UserAlias,
              DoorSession.SecondsLeft, DoorSession.GraphicsMode, status_row);
}

}  // namespace kit
