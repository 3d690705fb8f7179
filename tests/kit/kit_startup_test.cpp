// Tests of kit start-up and its probes.
#include "kit/kit_startup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Runs kit start-up against simulated probes, keyboard and screen, and checks the DoorSession
// record it leaves behind. Start-up reads the machine's state once, so a test sets the probe
// answers, video mode or shift state first, then restarts the kit and compares the record, the
// probe log, the screen and the delays.
class KitStartupTest : public testing_support::KitTest {
 protected:
  // Runs start-up again from process start with the probes as the test set them.
  void RestartKit() {
    // Emptying the record keeps one case's findings out of the next, and clearing the log leaves
    // only this run's probes in it. Probe answers, shift state and video mode are left as they
    // are, since they are the input of the run.
    DoorSession = {};
    sim_.probes.calls.clear();
    KitStartup();
  }
};

TEST_F(KitStartupTest, StartupResetsAStaleRecordToItsDefaults) {
  // Every value set here differs from the default expected below, so a field that start-up forgot
  // to reset would fail its check.
  DoorSession.SessionOpen = true;
  DoorSession.BaudRate = 2400;
  DoorSession.ComPort = 2;
  DoorSession.UserName = "Old Caller";
  DoorSession.UserAlias = "Old";
  DoorSession.GraphicsMode = GraphicsMode::Avatar;
  DoorSession.SecondsLeft = 99;
  DoorSession.DoorError = DoorError::BadDirection;
  DoorSession.StatusRow = 3;
  DoorSession.DrawnStatusRow = 3;
  DoorSession.FossilActive = true;
  DoorSession.BlinkOn = true;
  DoorSession.CurrentForeground = 142;
  sim_.console.SetAttribute(0x1E);

  // Called directly because RestartKit empties the record first, which would hide a field that
  // start-up itself leaves stale.
  KitStartup();

  EXPECT_EQ(sim_.console.Attribute(), 0x07);
  EXPECT_FALSE(DoorSession.SessionOpen);
  EXPECT_EQ(DoorSession.BaudRate, 0);
  EXPECT_EQ(DoorSession.ComPort, 0);
  EXPECT_TRUE(DoorSession.UserName.Empty());
  EXPECT_TRUE(DoorSession.UserAlias.Empty());
  EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Plain);
  EXPECT_EQ(DoorSession.SecondsLeft, 0);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_EQ(DoorSession.StatusRow, 25);
  // Screen rows count from 1, so 0 matches no row and stands for a bar that has not been drawn
  // yet.
  EXPECT_EQ(DoorSession.DrawnStatusRow, 0);
  EXPECT_EQ(DoorSession.StatusGapRows, 1);
  EXPECT_FALSE(DoorSession.FossilActive);
  EXPECT_FALSE(DoorSession.BlinkOn);
  EXPECT_EQ(DoorSession.CurrentForeground, 0);
  EXPECT_EQ(DoorSession.SavedCursorX, 1);
  EXPECT_EQ(DoorSession.SavedCursorY, 1);
  EXPECT_EQ(DoorSession.AnsiDetectPolls, 2500);
  EXPECT_EQ(DoorSession.InactivityLimit, 180);
  EXPECT_TRUE(DoorSession.LocalOutputEnabled);
  EXPECT_TRUE(DoorSession.RemoteOutputEnabled);
  EXPECT_TRUE(DoorSession.LocalKeysEnabled);
  EXPECT_TRUE(DoorSession.RemoteKeysEnabled);
  EXPECT_TRUE(DoorSession.LocalBell);
  EXPECT_TRUE(DoorSession.ReleaseTimeSlices);
  EXPECT_TRUE(DoorSession.WaitForKey);
  EXPECT_TRUE(DoorSession.TimeCounting);
}

TEST_F(KitStartupTest, MultitaskerProbesRunInOrderAndStopAtTheFirstFound) {
  struct Case {
    const char* what;
    std::uint8_t dos_major;
    std::uint8_t desqview_al;
    std::uint8_t windows_al;
    Multitasker expected;
    std::vector<std::string> calls;
  };
  // The rows that expect an early stop also give later probes an answer that would count. With DOS
  // major 20, DESQview (0x00) and Windows (0x03) would both be found if asked, yet neither appears
  // in the expected calls. Majors 9 and 10 pin the boundary for OS/2. A DESQview answer of 0xFF
  // means not found; any other answer used here is followed by the extra "desqview-api" call.
  const Case kCases[] = {
      {"plain DOS", 5, 0xFF, 0x00, Multitasker::None,
       {"dos-version", "desqview", "windows", "share"}},
      {"OS/2 blocks the others", 20, 0x00, 0x03, Multitasker::Os2, {"dos-version", "share"}},
      {"DOS major 10 is OS/2", 10, 0x00, 0x03, Multitasker::Os2, {"dos-version", "share"}},
      {"DOS major 9 is not", 9, 0xFF, 0x00, Multitasker::None,
       {"dos-version", "desqview", "windows", "share"}},
      {"DESQview blocks Windows", 5, 0x02, 0x03, Multitasker::DesqView,
       {"dos-version", "desqview", "desqview-api", "share"}},
      {"Windows", 5, 0xFF, 0x03, Multitasker::Windows,
       {"dos-version", "desqview", "windows", "share"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sim_.probes.dos_major = c.dos_major;
    sim_.probes.desqview_al = c.desqview_al;
    sim_.probes.windows_al = c.windows_al;
    RestartKit();
    EXPECT_EQ(DoorSession.Multitasker, c.expected);
    // Comparing the whole list checks the order of the probes and also that no skipped probe was
    // called.
    EXPECT_EQ(sim_.probes.calls, c.calls);
  }
}

TEST_F(KitStartupTest, OnlyOtherWindowsAnswersMeanWindows) {
  struct Case {
    std::uint8_t al;
    Multitasker expected;
  };
  // 0x00, 0x01, 0x80 and 0xFF mean no Windows. 0x02, 0x7F and 0x81 lie right beside them, so a
  // range test or a check of the top bit alone would fail here.
  const Case kCases[] = {
      {0x00, Multitasker::None},    {0x80, Multitasker::None},    {0x01, Multitasker::None},
      {0xFF, Multitasker::None},    {0x03, Multitasker::Windows}, {0x04, Multitasker::Windows},
      {0x02, Multitasker::Windows}, {0x7F, Multitasker::Windows}, {0x81, Multitasker::Windows},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("AL " + std::to_string(c.al));
    sim_.probes.windows_al = c.al;
    RestartKit();
    EXPECT_EQ(DoorSession.Multitasker, c.expected);
  }
}

TEST_F(KitStartupTest, ShareIsProbedUnderEveryMultitasker) {
  struct Case {
    const char* what;
    std::uint8_t dos_major;
    std::uint8_t desqview_al;
    std::uint8_t share_al;
    bool expected;
  };
  // Only 0xFF counts as loaded; the last row shows that another nonzero answer, 0x01, does not.
  const Case kCases[] = {
      {"none, loaded", 5, 0xFF, 0xFF, true},
      {"none, absent", 5, 0xFF, 0x00, false},
      {"OS/2, loaded", 20, 0xFF, 0xFF, true},
      {"DESQview, loaded", 5, 0x01, 0xFF, true},
      {"other answer", 5, 0xFF, 0x01, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sim_.probes.dos_major = c.dos_major;
    sim_.probes.desqview_al = c.desqview_al;
    sim_.probes.share_al = c.share_al;
    RestartKit();
    EXPECT_EQ(DoorSession.ShareLoaded, c.expected);
    // The share probe comes after the multitasker search whatever that search found, so it closes
    // the log even when OS/2 or DESQview ended the search early.
    EXPECT_EQ(sim_.probes.calls.back(), "share");
  }
}

TEST_F(KitStartupTest, VideoModeSevenMakesEveryStatusColourMono) {
  struct Case {
    std::uint8_t mode;
    bool mono;
  };
  const Case kCases[] = {{7, true}, {3, false}, {0, false}, {2, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // The mode has to be set before the restart, because start-up picks the colours from it.
    sim_.console.SetVideoMode(c.mode);
    RestartKit();
    const std::array<std::uint8_t, 11> colours = {
        DoorSession.StatusBarColour,   DoorSession.StatusLabelColour,
        DoorSession.TimeLeftColour,    DoorSession.TimeOverColour,
        DoorSession.IdleColour,        DoorSession.IdleWarningColour,
        DoorSession.UserNameColour,    DoorSession.AliasColour,
        DoorSession.BaudColour,        DoorSession.MultitaskerColour,
        DoorSession.GraphicsModeColour};
    // Compared position by position with the list above: the sixth value, 0x9A, belongs to
    // IdleWarningColour and is the only one with the blink bit (0x80) set. In mode 7 all eleven
    // become 0x70, black on light grey.
    const std::array<std::uint8_t, 11> expected =
        c.mono ? std::array<std::uint8_t, 11>{0x70, 0x70, 0x70, 0x70, 0x70, 0x70,
                                              0x70, 0x70, 0x70, 0x70, 0x70}
               : std::array<std::uint8_t, 11>{0x1B, 0x19, 0x1B, 0x1C, 0x1B, 0x9A,
                                              0x1E, 0x1F, 0x19, 0x19, 0x19};
    EXPECT_EQ(colours, expected);
    EXPECT_EQ(DoorSession.MonoVideo, c.mono);
  }
}

TEST_F(KitStartupTest, RightShiftShowsTheCreditBannerAndWaits) {
  sim_.keyboard.SetShiftState(0x01);
  RestartKit();
  EXPECT_EQ(sim_.console.RowText(1), std::string(80, ' '));
  EXPECT_EQ(sim_.console.RowText(2).substr(0, 51),
            "This program uses software from Korvath Systems... ");
  EXPECT_EQ(sim_.console.RowText(3), std::string(80, ' '));
  EXPECT_EQ(sim_.console.RowText(4).substr(0, 41), "Driver: Korvath Fossil Driver Unit v1.00 ");
  EXPECT_EQ(sim_.console.RowText(5).substr(0, 16), "Author: Tessmer ");
  EXPECT_EQ(sim_.console.AttributeAt(1, 2), 0x07);
  // Row 6 is the closing empty line, written after the pause.
  EXPECT_EQ(sim_.console.RowText(6), std::string(80, ' '));
  // An empty row 6 looks the same as one never written, so the cursor on row 7 is what proves the
  // closing line end.
  EXPECT_EQ(sim_.console.CursorRow(), 7);
  EXPECT_EQ(sim_.console.CursorColumn(), 1);
  EXPECT_EQ(sim_.clock.Delays(), std::vector<std::uint32_t>{2500});
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(KitStartupTest, OtherShiftKeysShowNoBanner) {
  // 0xFE has every bit set except bit 0, the right Shift key, so no other key in the shift state
  // may trigger the banner.
  const std::uint8_t kStates[] = {0x00, 0x02, 0x04, 0x08, 0xFE};
  for (const std::uint8_t state : kStates) {
    SCOPED_TRACE("shift state " + std::to_string(state));
    sim_.keyboard.SetShiftState(state);
    RestartKit();
    EXPECT_EQ(sim_.console.RowText(2), std::string(80, ' '));
    EXPECT_EQ(sim_.console.CursorRow(), 1);
    EXPECT_TRUE(sim_.clock.Delays().empty());
  }
  // Bit 0 is tested on its own: 0x03 must work as 0x01 did, which a comparison of the whole byte
  // with 0x01 would fail.
  sim_.keyboard.SetShiftState(0x03);  // both Shift keys: the right one counts
  RestartKit();
  EXPECT_EQ(sim_.clock.Delays(), std::vector<std::uint32_t>{2500});
}

TEST_F(KitStartupTest, DefaultHooksPassTheirArgumentsThrough) {
  // The hooks called below are asserted, so the test stops here if one is not set. The carrier
  // hook is only checked for being set and is not run.
  ASSERT_TRUE(DoorSession.LocalKeyHook);
  ASSERT_TRUE(DoorSession.RemoteKeyHook);
  ASSERT_TRUE(DoorSession.DisplayLineHook);
  ASSERT_TRUE(DoorSession.SessionEndHook);
  ASSERT_TRUE(DoorSession.SessionOpenHook);
  EXPECT_TRUE(DoorSession.CarrierLostHook);
  // Takes in both ends of the byte range: a default hook must hand on even 0, the value by which a
  // hook swallows a key.
  const std::uint8_t kKeys[] = {0, 'a', 27, 255};
  for (const std::uint8_t key : kKeys) {
    EXPECT_EQ(DoorSession.LocalKeyHook(key), key);
    EXPECT_EQ(DoorSession.RemoteKeyHook(key), key);
  }
  const Text line(std::string(255, 'x'));
  EXPECT_EQ(DoorSession.DisplayLineHook(line), line);
  const auto screen_before = sim_.console.ScreenMemory();
  DoorSession.SessionEndHook();
  DoorSession.SessionOpenHook();
  EXPECT_EQ(sim_.console.ScreenMemory(), screen_before);
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

}  // namespace
}  // namespace kit
