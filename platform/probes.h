// The start-up probes: DOS version, multitaskers, SHARE, video, time-slice release.
#pragma once

#include <cstdint>

namespace platform {

// The DOS, BIOS and multitasker services that the kit probes at start-up. A
// service that is not there gives the answer it gives when absent.
class Probes {
 public:
  virtual ~Probes() = default;
  virtual std::uint8_t DosMajorVersion() = 0;
  virtual std::uint8_t DosMinorVersion() = 0;
  // INT 21h AX=2B01h CX=4445h DX=5351h: AL (FFh when DESQview is absent).
  virtual std::uint8_t DesqviewProbe() = 0;
  // INT 15h AX=DE0Bh BX=0200h; no result is used.
  virtual void DesqviewApiLevel() = 0;
  // INT 2Fh AX=1600h: AL.
  virtual std::uint8_t WindowsProbe() = 0;
  // INT 2Fh AX=1000h: AL (FFh when SHARE is loaded).
  virtual std::uint8_t ShareProbe() = 0;
  // INT 15h AX=1000h.
  virtual void DesqviewRelease() = 0;
  // INT 2Fh AX=1680h.
  virtual void VirtualMachineRelease() = 0;
};

}  // namespace platform
