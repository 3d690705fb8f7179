#include "platform/host/host_fossil.h"

namespace platform::host {

struct HostFossil::Impl {};

HostFossil::HostFossil() : impl_(std::make_unique<Impl>()) {}
HostFossil::~HostFossil() = default;

std::unique_ptr<HostFossil> HostFossil::FromEnvironment() {
  return std::unique_ptr<HostFossil>(new HostFossil());
}

std::uint16_t HostFossil::Transmit(std::uint16_t, std::uint8_t) { return 0; }
std::uint8_t HostFossil::Receive(std::uint16_t) { return 0; }
std::uint16_t HostFossil::Status(std::uint16_t) { return 0x0008; }
std::uint16_t HostFossil::Initialise(std::uint16_t) { return 0; }
void HostFossil::Deinitialise(std::uint16_t) {}
void HostFossil::FlushOutput(std::uint16_t) {}
void HostFossil::PurgeInput(std::uint16_t) {}
FossilInfo HostFossil::DriverInfo(std::uint16_t) { return FossilInfo{}; }
void HostFossil::FlushAll() {}
bool HostFossil::UsesStdio() const { return false; }
std::vector<std::string> HostFossil::TakeNotes() { return {}; }
void HostFossil::RestoreAll() {}

}  // namespace platform::host
