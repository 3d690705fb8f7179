// The session's FOSSIL port.
#include "kit/fossil_port.h"

#include <cstdint>

#include "kit/door_session.h"
#include "platform/fossil.h"
#include "platform/services.h"

namespace kit {

// Unsigned arithmetic: ComPort - 1 cannot overflow, whatever the drop file gave.
std::uint16_t FossilPort() {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(DoorSession.ComPort) - 1u);
}

bool PortInputWaiting() {
  return (platform::Installed().fossil->Status(FossilPort()) & platform::kStatusInputWaiting) != 0;
}

}  // namespace kit
