// The RemoteAccess records the door reads: CONFIG.RA and LASTCALL.BBS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pascal_text.h"

namespace bbs {

using platform::PascalText;
using platform::Text;

inline constexpr std::size_t kLastCallRecordSize = 118;
inline constexpr std::size_t kConfigRecordSize = 6331;

// Attribute bit RemoteAccess sets for a caller who asked to stay off caller lists.
inline constexpr std::uint8_t kHiddenCallerBit = 0x01;

// One record of LASTCALL.BBS.
struct LastCallRecord {
  std::uint8_t Node = 0;
  PascalText<35> CallerName;
  PascalText<35> CallerHandle;
  PascalText<25> Location;
  std::uint16_t Baud = 0;  // 0: a local log-on
  std::int32_t Times = 0;  // 1: the first call
  PascalText<5> LogOn;
  PascalText<5> LogOff;
  std::uint8_t Attribute = 0;

  bool Hidden() const { return (Attribute & kHiddenCallerBit) != 0; }
};

// The three fields of CONFIG.RA that the door uses.
struct ConfigRecord {
  // Its room runs up to OperatorName; a longer length byte is cut there.
  PascalText<115> BoardName;
  PascalText<35> OperatorName;
  Text SystemLogPath;
};

inline constexpr std::size_t kBoardNameOffset = 1258;
inline constexpr std::size_t kOperatorNameOffset = 1374;
inline constexpr std::size_t kSystemLogPathOffset = 1410;

// Little-endian, field by field; a length byte above a field's width is cut to it.
LastCallRecord DecodeLastCall(std::span<const std::uint8_t, kLastCallRecordSize> bytes);
ConfigRecord DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize> bytes);

// The same layouts back to bytes; unused bytes are 0. For the sample BBS and test fixtures.
std::array<std::uint8_t, kLastCallRecordSize> EncodeLastCall(const LastCallRecord& record);
std::array<std::uint8_t, kConfigRecordSize> EncodeConfig(const ConfigRecord& record);

}  // namespace bbs
