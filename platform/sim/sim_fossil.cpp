// The simulated FOSSIL driver on a scripted line.
#include "platform/sim/sim_fossil.h"

#include <algorithm>

namespace platform {

// Acts as the driver on a line scripted in virtual time. ReceiveAt keeps the incoming bytes sorted
// by due time, and Status, Receive and PurgeInput compare the front of that queue with the clock;
// the carrier drop is likewise just a moment compared with the clock. Driver calls are logged
// through Record with function and port, but the port selects nothing: there is one line.
bool SimFossil::CarrierPresent() const {
  return !carrier_drop_ms_ || clock_.Now() < *carrier_drop_ms_;
}

bool SimFossil::InputWaiting() const {
  return !received_.empty() && received_.front().at_ms <= clock_.Now();
}

std::uint16_t SimFossil::Status(std::uint16_t port) {
  Record(0x03, port);
  std::uint16_t status = 0x0008;  // AL bit 3 is always set by FOSSIL drivers
  if (CarrierPresent()) status |= kStatusCarrier;
  if (InputWaiting()) status |= kStatusInputWaiting;
  status |= 0x6000;  // output buffer empty, room for more
  return status;
}

std::uint16_t SimFossil::Transmit(std::uint16_t port, std::uint8_t character) {
  Record(0x01, port);
  // The byte is kept even after the carrier has dropped; only the returned status tells of the
  // loss.
  sent_.push_back(static_cast<char>(character));
  return static_cast<std::uint16_t>(CarrierPresent() ? kStatusCarrier | 0x6008 : 0x6008);
}

std::uint8_t SimFossil::Receive(std::uint16_t port) {
  Record(0x02, port);
  if (received_.empty()) return 0;
  // Stands for a blocking read: time jumps to the next byte's moment. With nothing scripted, the 0
  // above is returned instead.
  if (received_.front().at_ms > clock_.Now()) clock_.Advance(received_.front().at_ms - clock_.Now());
  const std::uint8_t byte = received_.front().byte;
  received_.pop_front();
  return byte;
}

std::uint16_t SimFossil::Initialise(std::uint16_t port) {
  Record(0x04, port);
  return signature_;
}

void SimFossil::Deinitialise(std::uint16_t port) { Record(0x05, port); }
void SimFossil::FlushOutput(std::uint16_t port) { Record(0x08, port); }

void SimFossil::PurgeInput(std::uint16_t port) {
  // Removes only the bytes already due; those scripted for later still arrive.
  Record(0x0A, port);
  while (InputWaiting()) received_.pop_front();
}

FossilInfo SimFossil::DriverInfo(std::uint16_t port) {
  Record(0x1B, port);
  FossilInfo info;
  info.identification = identification_.c_str();
  return info;
}

void SimFossil::ReceiveAt(std::int64_t at_ms, std::string_view bytes) {
  for (const char byte : bytes) {
    // Inserting after equal times keeps the bytes of one string in order, since they share one
    // moment.
    const auto after = std::upper_bound(
        received_.begin(), received_.end(), at_ms,
        [](std::int64_t t, const Incoming& in) { return t < in.at_ms; });
    received_.insert(after, Incoming{at_ms, static_cast<std::uint8_t>(byte)});
  }
}

int SimFossil::CallCount(std::uint8_t function) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [function](const Call& c) { return c.function == function; }));
}

std::optional<std::int64_t> SimFossil::NextReceiveTime() const {
  if (received_.empty()) return std::nullopt;
  return received_.front().at_ms;
}

}  // namespace platform
