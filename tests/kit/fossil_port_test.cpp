// Tests of the session's FOSSIL port number.
#include "kit/fossil_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "kit/door_session.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

class FossilPortTest : public testing_support::KitTest {};

// DX is the low 16 bits of ComPort - 1 for every value the record can hold,
// the lowest included, where signed arithmetic would overflow.
TEST_F(FossilPortTest, IsTheLowSixteenBitsOfComPortMinusOne) {
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  const std::pair<std::int32_t, std::uint16_t> kCases[] = {
      {1, 0}, {2, 1}, {8, 7}, {65537, 0}, {0, 0xFFFF}, {-1, 0xFFFE}, {kLowest, 0xFFFF}, {kHighest, 0xFFFE}};
  for (const auto& [com_port, expected] : kCases) {
    SCOPED_TRACE(com_port);
    DoorSession.ComPort = com_port;
    EXPECT_EQ(FossilPort(), expected);
  }
}

}  // namespace
}  // namespace kit
