// A simulated FOSSIL driver that records and scripts a caller's line.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fossil.h"
#include "platform/sim/sim_clock.h"

namespace platform {

// A FOSSIL driver on a scripted line: records every byte sent and every call,
// delivers remote characters at virtual times, and can lose the carrier.
class SimFossil : public Fossil {
 public:
  struct Call {
    std::uint8_t function;  // AH
    std::uint16_t port;     // DX
  };

  explicit SimFossil(SimClock& clock) : clock_(clock) {}

  std::uint16_t Transmit(std::uint16_t port, std::uint8_t character) override;
  std::uint8_t Receive(std::uint16_t port) override;
  std::uint16_t Status(std::uint16_t port) override;
  std::uint16_t Initialise(std::uint16_t port) override;
  void Deinitialise(std::uint16_t port) override;
  void FlushOutput(std::uint16_t port) override;
  void PurgeInput(std::uint16_t port) override;
  FossilInfo DriverInfo(std::uint16_t port) override;

  // Script.
  void ReceiveAt(std::int64_t at_ms, std::string_view bytes);
  void DropCarrierAt(std::int64_t at_ms) { carrier_drop_ms_ = at_ms; }
  void SetSignature(std::uint16_t signature) { signature_ = signature; }
  void SetNoDriver() { signature_ = 0; }
  void SetIdentification(std::string text) { identification_ = std::move(text); }

  // What happened.
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }
  const std::vector<Call>& Calls() const { return calls_; }
  int CallCount(std::uint8_t function) const;
  bool CarrierPresent() const;
  std::size_t ReceivedLeft() const { return received_.size(); }
  std::optional<std::int64_t> NextReceiveTime() const;
  std::optional<std::int64_t> CarrierDropTime() const { return carrier_drop_ms_; }

 private:
  struct Incoming {
    std::int64_t at_ms;
    std::uint8_t byte;
  };
  void Record(std::uint8_t function, std::uint16_t port) { calls_.push_back({function, port}); }
  bool InputWaiting() const;

  SimClock& clock_;
  std::uint16_t signature_ = kFossilSignature;
  std::string identification_ = "Simulated FOSSIL driver";
  std::optional<std::int64_t> carrier_drop_ms_;
  std::deque<Incoming> received_;
  std::string sent_;
  std::vector<Call> calls_;
};

}  // namespace platform
