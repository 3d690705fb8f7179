// Whole kit sessions, from the drop file to the end, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/drop_file.h"
#include "kit/input.h"
#include "kit/output.h"
#include "kit/session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::KitTest;
using testing_support::RunToExit;

class KitScenarioTest : public KitTest {};

// A remote caller gets a coloured line, answers it, and hangs up during the next wait.
TEST_F(KitScenarioTest, RemoteCallerWhoHangsUpDuringAWait) {
  OpenRemoteSession();
  const std::int64_t opened = sim_.clock.Now();

  SetColour(0x0E);
  SendLine("Hello, caller", 1);
  sim_.fossil.ReceiveAt(opened + 2'000, "y");
  EXPECT_EQ(WaitKey(), 'y');

  // The status bar during the session, clocks included.
  const std::string bar(sim_.console.RowText(25));
  EXPECT_EQ(bar.substr(0, 14), " Tester  Test ");
  EXPECT_EQ(bar.substr(48, 10), " 2400 Ansi");
  EXPECT_EQ(bar.substr(60, 19), "KP: 0:00 TL: 59:58 ");
  EXPECT_EQ(sim_.console.AttributeAt(1, 25), DoorSession.StatusBarColour);

  sim_.fossil.DropCarrierAt(opened + 5'000);
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now() - opened, 5'000);
  EXPECT_LT(sim_.clock.Now() - opened, 5'100);

  // Exactly the colour code and the line reached the caller; the carrier message did not.
  EXPECT_EQ(sim_.fossil.Sent(), "\x1b[1;33;40m" "Hello, caller\r\n");
  EXPECT_EQ(sim_.fossil.CallCount(0x08), 0);
  EXPECT_EQ(sim_.fossil.CallCount(0x05), 0);
  ASSERT_FALSE(sim_.fossil.Calls().empty());
  EXPECT_EQ(sim_.fossil.Calls().back().function, 0x03);

  // The local screen: the line in yellow, the carrier message below it in light red,
  // the status row blanked at the end.
  EXPECT_EQ(sim_.console.RowText(1).substr(0, 14), "Hello, caller ");
  EXPECT_EQ(sim_.console.AttributeAt(1, 1), 0x0E);
  EXPECT_EQ(sim_.console.RowText(2), std::string(80, ' '));
  EXPECT_EQ(sim_.console.RowText(3).substr(0, 16), "* Lost Carrier! ");
  EXPECT_EQ(sim_.console.AttributeAt(1, 3), 0x0C);
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim_.console.AttributeAt(1, 25), 0x07);
  EXPECT_EQ(sim_.console.Attribute() & 0x0F, 7);
}

// A caller with two minutes left, from the drop file to the end of the time: the
// terminal answers the ANSI request, a key comes after 90 s, and the next wait
// runs out of time after the one-minute warning.
TEST_F(KitScenarioTest, RemoteCallerWhoseTimeRunsOut) {
  dir_.Write("DORINFO1.DEF",
             "BBS\r\nSYSOP\r\nPERSON\r\nCOM2\r\n2400 BAUD\r\n0\r\nJANE\r\nDOE\r\nTOWN\r\n0\r\n10\r\n2\r\n");
  ReadDropFile("");
  OpenSessionFromDropFile(25);
  const std::int64_t opened = sim_.clock.Now();
  sim_.fossil.ReceiveAt(opened + 100, "\x1b[1;1R");
  EXPECT_TRUE(DetectAnsi());
  sim_.fossil.ReceiveAt(opened + 90'000, "k");
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 0);
  EXPECT_GE(sim_.clock.Now() - opened, 120'000);
  EXPECT_LT(sim_.clock.Now() - opened, 121'000);

  // Plain mode: no colour codes, only the request, the warning and the end.
  EXPECT_EQ(sim_.fossil.Sent(),
            "\x1b[6n\b\b\b\b"
            "\a\a\r\n* You have less then 1 minute left online!\r\n"
            "00:00:00\r\n\r\n* Daily time limit has been exceeded!\r\n");
  for (const auto& call : sim_.fossil.Calls()) EXPECT_EQ(call.port, 1);
  ASSERT_GE(sim_.fossil.Calls().size(), 4u);
  EXPECT_EQ(sim_.fossil.Calls()[0].function, 0x04);
  EXPECT_EQ(sim_.fossil.Calls()[1].function, 0x1B);
  EXPECT_EQ(sim_.fossil.Calls()[sim_.fossil.Calls().size() - 2].function, 0x08);
  EXPECT_EQ(sim_.fossil.Calls().back().function, 0x05);
  EXPECT_EQ(sim_.console.Bells(), 0);  // the beeps were the caller's alone
  EXPECT_EQ(sim_.console.RowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace kit
