// The FOSSIL serial driver interface the kit calls.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kFossilSignature = 0x1954;
inline constexpr std::uint8_t kStatusCarrier = 0x80;       // AL bit 7
inline constexpr std::uint16_t kStatusInputWaiting = 0x0100;  // AH bit 0

// What function 1Bh fills in; the kit reads only the identification text.
struct FossilInfo {
  std::uint16_t size = 19;
  std::uint8_t spec_version = 5;
  std::uint8_t driver_revision = 0;
  const char* identification = nullptr;  // zero-terminated; stays valid while the driver lives
  std::uint16_t input_buffer_size = 0;
  std::uint16_t input_free = 0;
  std::uint16_t output_buffer_size = 0;
  std::uint16_t output_free = 0;
  std::uint8_t screen_width = 80;
  std::uint8_t screen_height = 25;
  std::uint8_t rate_code = 0;
};

// A FOSSIL serial driver: INT 14h, function in AH, port in DX (0 = COM1).
class Fossil {
 public:
  virtual ~Fossil() = default;
  // 01h: transmit, waiting for buffer room. Returns the port status (AX).
  virtual std::uint16_t Transmit(std::uint16_t port, std::uint8_t character) = 0;
  // 02h: receive, waiting for a character. Returns it (AL).
  virtual std::uint8_t Receive(std::uint16_t port) = 0;
  // 03h: port status: AH bit 0 input waiting, AL bit 7 carrier present.
  virtual std::uint16_t Status(std::uint16_t port) = 0;
  // 04h: initialise; 1954h when a driver answers.
  virtual std::uint16_t Initialise(std::uint16_t port) = 0;
  // 05h: deinitialise.
  virtual void Deinitialise(std::uint16_t port) = 0;
  // 08h: returns when everything queued has been sent.
  virtual void FlushOutput(std::uint16_t port) = 0;
  // 0Ah: discards what has been received and not read.
  virtual void PurgeInput(std::uint16_t port) = 0;
  // 1Bh: driver information.
  virtual FossilInfo DriverInfo(std::uint16_t port) = 0;
};

}  // namespace platform
