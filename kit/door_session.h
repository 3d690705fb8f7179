// DoorSession, the kit's one state record, and the kit's shared types.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pascal_text.h"

namespace kit {

using platform::PascalText;
using platform::Text;

// What the caller's terminal understands; it picks the codes the kit sends.
enum class GraphicsMode : std::uint8_t { Plain = 0, Ansi = 1, Avatar = 2 };
// Found at start-up; it picks the time-slice release.
enum class Multitasker : std::uint8_t { None = 0, DesqView = 1, Os2 = 2, Windows = 3 };
// The outcome of the latest kit operation: its session guard sets 0 or 1, the
// operation itself the rest. Operations that fail return without effect.
enum class DoorError : std::uint8_t {
  Ok = 0,
  SessionNotOpen = 1,
  NoFossilDriver = 2,
  FileNotOpened = 9,
  NotInThisMode = 10,
  BadDirection = 11,
};

// Gets each key read and returns the key handed on; 0 makes it no key.
using KeyHook = std::function<std::uint8_t(std::uint8_t)>;
using EventHook = std::function<void()>;
// Gets each piece of a display file and returns the piece shown.
using LineHook = std::function<Text(const Text&)>;

// The kit's one state record. Every member starts at zero, as at process start;
// KitStartup sets the defaults.
struct DoorSessionRecord {
  // Hooks.
  KeyHook LocalKeyHook;
  KeyHook RemoteKeyHook;
  // Called by the carrier test when the carrier has dropped; the default ends the session.
  EventHook CarrierLostHook;
  // Run by EndSession just before the process ends.
  EventHook SessionEndHook;
  // Run by OpenSession before anything else.
  EventHook SessionOpenHook;
  LineHook DisplayLineHook;

  // The caller and the session clock.
  PascalText<35> UserName;
  PascalText<35> UserAlias;
  kit::GraphicsMode GraphicsMode = kit::GraphicsMode::Plain;
  std::int32_t SecondsLeft = 0;
  std::int32_t LastClockReading = 0;
  std::int32_t IdleSeconds = 0;

  // Environment.
  kit::Multitasker Multitasker = kit::Multitasker::None;
  bool ShareLoaded = false;

  // Local screen state.
  std::uint8_t SavedCursorX = 0;
  std::uint8_t SavedCursorY = 0;
  std::uint8_t CurrentForeground = 0;

  // Status colours.
  std::uint8_t StatusBarColour = 0;
  std::uint8_t StatusLabelColour = 0;
  std::uint8_t TimeLeftColour = 0;
  std::uint8_t TimeOverColour = 0;
  std::uint8_t IdleColour = 0;
  std::uint8_t IdleWarningColour = 0;
  std::uint8_t UserNameColour = 0;
  std::uint8_t AliasColour = 0;
  std::uint8_t BaudColour = 0;
  std::uint8_t MultitaskerColour = 0;
  std::uint8_t GraphicsModeColour = 0;

  // Display and switches.
  bool MonoVideo = false;
  bool LocalBell = false;
  bool ReleaseTimeSlices = false;
  bool LocalKeysEnabled = false;
  bool RemoteKeysEnabled = false;
  bool LocalOutputEnabled = false;
  bool RemoteOutputEnabled = false;
  bool BoldOn = false;
  bool BlinkOn = false;
  bool WaitForKey = false;
  bool TimeCounting = false;
  std::uint16_t InactivityLimit = 0;
  bool TimeWarningGiven = false;
  bool IdleWarningGiven = false;
  std::uint8_t DrawnStatusRow = 0;
  std::uint8_t StatusGapRows = 0;
  std::uint8_t StatusRow = 0;
  std::uint8_t ExitCode = 0;
  kit::DoorError DoorError = kit::DoorError::Ok;
  std::uint16_t AnsiDetectPolls = 0;
  bool SessionOpen = false;
  std::int32_t ComPort = 0;
  std::int32_t BaudRate = 0;
  PascalText<80> FossilDriverName;
  bool FossilActive = false;

  // SessionClock's base: the calendar reading taken at its first call and the
  // monotonic milliseconds of that moment. Later readings count on from it, so a
  // change of the wall clock never moves the session's time.
  bool ClockBaseTaken = false;
  std::int32_t ClockBaseReading = 0;
  std::int64_t ClockBaseMilliseconds = 0;
};

inline DoorSessionRecord DoorSession;

}  // namespace kit
