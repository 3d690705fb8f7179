// Test support: the simulated driver watched at every call that opens, flushes or
// releases the port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "platform/console.h"
#include "platform/fossil.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_fossil.h"

namespace testing_support {

// The functions (AH) of the driver's calls so far, in order.
inline std::vector<std::uint8_t> Functions(const platform::SimFossil& fossil) {
  std::vector<std::uint8_t> functions;
  for (const auto& call : fossil.Calls()) functions.push_back(call.function);
  return functions;
}

// The simulated driver, with a picture of status row 25 and of the record taken
// at every call: what the sysop sees while the driver works, and in which order.
class CallWatchingFossil : public platform::Fossil {
 public:
  struct Picture {
    std::uint8_t function;
    std::int64_t at_ms;
    std::string row;
    std::uint8_t row_attribute;
    bool local_bell;
    bool session_open;
    bool fossil_active;
    std::int32_t com_port;
    std::string user_name;
  };
  CallWatchingFossil(platform::SimFossil& fossil, platform::SimClock& clock, platform::Console& console)
      : fossil_(fossil), clock_(clock), console_(console) {}
  std::uint16_t Transmit(std::uint16_t port, std::uint8_t character) override {
    return fossil_.Transmit(port, character);
  }
  std::uint8_t Receive(std::uint16_t port) override { return fossil_.Receive(port); }
  std::uint16_t Status(std::uint16_t port) override { return fossil_.Status(port); }
  std::uint16_t Initialise(std::uint16_t port) override {
    Take(0x04);
    return fossil_.Initialise(port);
  }
  void Deinitialise(std::uint16_t port) override {
    Take(0x05);
    fossil_.Deinitialise(port);
  }
  void FlushOutput(std::uint16_t port) override {
    Take(0x08);
    fossil_.FlushOutput(port);
  }
  void PurgeInput(std::uint16_t port) override { fossil_.PurgeInput(port); }
  platform::FossilInfo DriverInfo(std::uint16_t port) override { return fossil_.DriverInfo(port); }

  std::vector<Picture> pictures_;

 private:
  void Take(std::uint8_t function) {
    pictures_.push_back({function, clock_.Now(), std::string(console_.RowText(25)), console_.AttributeAt(80, 25),
                         kit::DoorSession.LocalBell, kit::DoorSession.SessionOpen, kit::DoorSession.FossilActive,
                         kit::DoorSession.ComPort, std::string(kit::DoorSession.UserName.View())});
  }
  platform::SimFossil& fossil_;
  platform::SimClock& clock_;
  platform::Console& console_;
};

}  // namespace testing_support
