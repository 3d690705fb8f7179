#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/colour.h"
#include "kit/door_session.h"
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

}  // namespace
}  // namespace kit
