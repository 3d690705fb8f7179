// Kit start-up: DoorSession defaults, the environment probes and the default hooks.
#include "kit/kit_startup.h"

#include <cstdint>

#include "kit/door_session.h"
#include "kit/session_end.h"
#include "platform/services.h"

namespace kit {
namespace {

// Puts DoorSession into its starting state before a session opens. KitStartup clears the session
// fields, then the helpers fill in the environment probes' answers, the switches, the status
// colours and the hooks, all in that one shared object. The probes, keyboard, console and clock
// come from platform::Installed(), so the services must be installed first. Whatever a program
// stored in these fields earlier is overwritten, so its own hooks and switches go in after this
// has run.
constexpr std::uint8_t kOs2DosMajorVersion = 10;
constexpr std::uint8_t kDesqviewAbsent = 0xFF;
constexpr std::uint8_t kShareLoaded = 0xFF;
constexpr std::uint8_t kRightShiftHeld = 0x01;
constexpr std::uint8_t kMonochromeVideoMode = 7;
constexpr std::uint8_t kMonochromeStatusColour = 0x70;
constexpr std::uint32_t kBannerPauseMilliseconds = 2500;

// INT 2Fh AX=1600h answers these when no enhanced-mode Windows is running.
bool WindowsAnswered(std::uint8_t al) { return al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF; }

// The first match wins, in the order OS/2, DESQview, Windows: once one is found, the later
// multitasker probes are not made. A DOS major version of 20 gives Os2 and neither DESQview nor
// Windows is asked.
void DetectMultitasker(platform::Probes& probes) {
  DoorSession.Multitasker = Multitasker::None;
  if (probes.DosMajorVersion() >= kOs2DosMajorVersion) DoorSession.Multitasker = Multitasker::Os2;
  if (DoorSession.Multitasker == Multitasker::None && probes.DesqviewProbe() != kDesqviewAbsent) {
    probes.DesqviewApiLevel();
    DoorSession.Multitasker = Multitasker::DesqView;
  }
  if (DoorSession.Multitasker == Multitasker::None && WindowsAnswered(probes.WindowsProbe())) {
    DoorSession.Multitasker = Multitasker::Windows;
  }
  // Outside the chain above: file sharing is probed whichever multitasker was found, or none.
  DoorSession.ShareLoaded = probes.ShareProbe() == kShareLoaded;
}

void SetSwitchDefaults() {
  DoorSession.SavedCursorX = 1;
  DoorSession.SavedCursorY = 1;
  DoorSession.AnsiDetectPolls = 2500;
  DoorSession.BlinkOn = false;
  // While this is false ChargeElapsedTime still moves LastClockReading on, so a paused stretch is
  // not charged later.
  DoorSession.TimeCounting = true;
  DoorSession.DoorError = DoorError::Ok;
  DoorSession.ExitCode = 0;
  DoorSession.BoldOn = false;
  DoorSession.LocalOutputEnabled = true;
  DoorSession.LocalKeysEnabled = true;
  // In seconds; WatchIdleTime treats 0 as no limit.
  DoorSession.InactivityLimit = 180;
  DoorSession.CurrentForeground = 0;
  DoorSession.RemoteOutputEnabled = true;
  DoorSession.RemoteKeysEnabled = true;
  // OpenSession turns this off for a remote session; BEL then still goes to the caller.
  DoorSession.LocalBell = true;
  DoorSession.DrawnStatusRow = 0;
  // Holds until OpenSession stores its own row; 0 would mean no status row.
  DoorSession.StatusRow = 25;
  DoorSession.StatusGapRows = 1;
  DoorSession.ReleaseTimeSlices = true;
  DoorSession.WaitForKey = true;
  DoorSession.IdleWarningGiven = false;
  DoorSession.TimeWarningGiven = false;
}

void ShowCreditBanner(platform::Console& console, platform::Clock& clock) {
  console.WriteLineEnd();
  console.Write("This program uses software from Korvath Systems...");
  console.WriteLineEnd();
  console.WriteLineEnd();
  console.Write("Driver: ");
  console.Write("Korvath Fossil Driver Unit");
  console.Write(" v");
  console.Write("1.00");
  console.WriteLineEnd();
  console.Write("Author: ");
  console.Write("Tessmer");
  console.WriteLineEnd();
  clock.Delay(kBannerPauseMilliseconds);
  console.WriteLineEnd();
}

void SetStatusColours(std::uint8_t video_mode) {
  const bool mono = video_mode == kMonochromeVideoMode;
  // Monochrome replaces each colour by the same value: in video mode 7 pick(0x1B) gives 0x70, in
  // any other mode it stays 0x1B.
  auto pick = [mono](std::uint8_t colour) { return mono ? kMonochromeStatusColour : colour; };
  DoorSession.StatusBarColour = pick(0x1B);
  DoorSession.StatusLabelColour = pick(0x19);
  DoorSession.TimeLeftColour = pick(0x1B);
  DoorSession.TimeOverColour = pick(0x1C);
  DoorSession.IdleColour = pick(0x1B);
  DoorSession.IdleWarningColour = pick(0x9A);
  DoorSession.UserNameColour = pick(0x1E);
  DoorSession.AliasColour = pick(0x1F);
  DoorSession.BaudColour = pick(0x19);
  DoorSession.MultitaskerColour = pick(0x19);
  DoorSession.GraphicsModeColour = pick(0x19);
  DoorSession.MonoVideo = mono;
}

// The key hooks hand the key back unchanged. A replacement that returns 0 swallows the key, and
// WaitInput then goes on waiting while WaitForKey is set.
void InstallDefaultHooks() {
  DoorSession.LocalKeyHook = [](std::uint8_t key) { return key; };
  DoorSession.RemoteKeyHook = [](std::uint8_t key) { return key; };
  DoorSession.CarrierLostHook = [] { OnCarrierLost(); };
  DoorSession.SessionEndHook = [] {};
  DoorSession.SessionOpenHook = [] {};
  DoorSession.DisplayLineHook = [](const Text& line) { return line; };
}

}  // namespace

void KitStartup() {
  const platform::Services& services = platform::Installed();
  services.console->SetAttribute(0x07);

  DoorSession.SessionOpen = false;
  DoorSession.ComPort = 0;
  // Rate 0 marks a local session, for which the kit's output and carrier test make no driver call.
  DoorSession.BaudRate = 0;
  DoorSession.FossilActive = false;
  DoorSession.UserName = Text();
  DoorSession.UserAlias = Text();
  DoorSession.GraphicsMode = GraphicsMode::Plain;
  DoorSession.SecondsLeft = 0;

  DetectMultitasker(*services.probes);
  SetSwitchDefaults();

  // Only the right Shift bit counts: a state of 0x03 passes the test, 0x02 does not. The banner
  // holds start-up for 2.5 seconds.
  if ((services.keyboard->ShiftState() & kRightShiftHeld) != 0) {
    ShowCreditBanner(*services.console, *services.clock);
  }

  SetStatusColours(services.console->VideoMode());
  InstallDefaultHooks();
}

}  // namespace kit
