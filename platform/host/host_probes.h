// The host realisation of the start-up probes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/probes.h"
#include "platform/process.h"

namespace platform::host {

// The probes of a host without DOS services: a DOS that is neither OS/2 nor a
// multitasker's guest, without SHARE; the time-slice releases do nothing (the
// host's waits already give the processor away).
class HostProbes : public Probes {
 public:
  static constexpr std::uint8_t kDosMajor = 7;
  static constexpr std::uint8_t kDosMinor = 10;

  std::uint8_t DosMajorVersion() override { return kDosMajor; }
  std::uint8_t DosMinorVersion() override { return kDosMinor; }
  std::uint8_t DesqviewProbe() override { return 0xFF; }  // DOS refused the impossible date
  void DesqviewApiLevel() override {}
  std::uint8_t WindowsProbe() override { return 0x00; }
  std::uint8_t ShareProbe() override { return 0x00; }
  void DesqviewRelease() override {}
  void VirtualMachineRelease() override {}
};

class HostProcess : public Process {
 public:
  // argv[0] is the program; the arguments are argv[1] ... argv[argc - 1].
  HostProcess(int argc, char** argv);
  // Arguments with the options already taken out.
  explicit HostProcess(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  const std::vector<std::string>& Arguments() const override { return arguments_; }

 private:
  std::vector<std::string> arguments_;
};

}  // namespace platform::host
