// Tests of the time-slice release.
#include "kit/time_slice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/door_session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using TimeSliceTest = testing_support::KitTest;

// Checks that ReleaseTimeSlice makes the release call belonging to DoorSession.Multitasker, or
// none for None and unknown values, and idles the clock once in every case.
TEST_F(TimeSliceTest, ReleaseCallsTheMultitaskerAndIdles) {
  struct Case {
    Multitasker multitasker;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {Multitasker::None, {}},
      {Multitasker::DesqView, {"desqview-release"}},
      {Multitasker::Os2, {"vm-release"}},
      {Multitasker::Windows, {"vm-release"}},
      {Multitasker{9}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.multitasker));
    DoorSession.Multitasker = c.multitasker;
    sim_.probes.calls.clear();
    // The idle count runs on from case to case, unlike the call list, so only its growth is
    // compared.
    const int idle_waits = sim_.clock.IdleWaits();
    ReleaseTimeSlice();
    EXPECT_EQ(sim_.probes.calls, c.calls);
    EXPECT_EQ(sim_.clock.IdleWaits(), idle_waits + 1);
  }
}

}  // namespace
}  // namespace kit
