// Decoding of the RemoteAccess records, field by field from their byte offsets.
#include "bbs/ra_records.h"

#include <algorithm>
#include <string_view>

namespace bbs {

namespace {

// Converts fixed-size record images to structs and back one field at a time, so neither struct
// padding nor the host's byte order affects the layout. Decoders and encoders share the same
// offsets and hand them to the small text and integer helpers. Those helpers check no bounds: the
// fixed extents of the spans and arrays keep the fields inside the record. A text field is a
// length byte and then its characters, so N characters take N + 1 bytes.
template <std::size_t N>
PascalText<N> ReadText(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::size_t length = std::min<std::size_t>(bytes[offset], N);
  return PascalText<N>(std::string_view(reinterpret_cast<const char*>(bytes.data() + offset + 1), length));
}

// Writes only the length and the characters in use. The rest of the field keeps what the buffer
// held, so the encoders start from a zeroed array.
template <std::size_t N>
void WriteText(std::span<std::uint8_t> bytes, std::size_t offset, const PascalText<N>& text) {
  bytes[offset] = text.Length();
  std::copy_n(text.View().data(), text.Length(), bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset,
                               std::size_t width) {
  std::uint32_t value = 0;
  // Works from the highest byte down: 80 25 (hex) gives 0x25, then 0x2580, which is 9600. The test
  // comes before the decrement, so the unsigned index still handles byte 0 and then stops.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

void WriteLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
                       std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Each offset is the previous one plus that field's size: 1 + 36 = 37, 37 + 36 = 73, 73 + 26 = 99.
// The attribute byte at 117 is the last of 118.
constexpr std::size_t kNodeOffset = 0;
constexpr std::size_t kCallerNameOffset = 1;
constexpr std::size_t kCallerHandleOffset = 37;
constexpr std::size_t kLocationOffset = 73;
constexpr std::size_t kBaudOffset = 99;
constexpr std::size_t kTimesOffset = 101;
constexpr std::size_t kLogOnOffset = 105;
constexpr std::size_t kLogOffOffset = 111;
constexpr std::size_t kAttributeOffset = 117;

}  // namespace

LastCallRecord DecodeLastCall(std::span<const std::uint8_t, kLastCallRecordSize> bytes) {
  LastCallRecord record;
  record.Node = bytes[kNodeOffset];
  record.CallerName = ReadText<35>(bytes, kCallerNameOffset);
  record.CallerHandle = ReadText<35>(bytes, kCallerHandleOffset);
  record.Location = ReadText<25>(bytes, kLocationOffset);
  record.Baud = static_cast<std::uint16_t>(ReadLittleEndian(bytes, kBaudOffset, 2));
  // Read as unsigned and then converted, so FF FF FF FF becomes -1.
  record.Times = static_cast<std::int32_t>(ReadLittleEndian(bytes, kTimesOffset, 4));
  record.LogOn = ReadText<5>(bytes, kLogOnOffset);
  record.LogOff = ReadText<5>(bytes, kLogOffOffset);
  record.Attribute = bytes[kAttributeOffset];
  return record;
}

ConfigRecord DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize> bytes) {
  ConfigRecord record;
  record.BoardName = ReadText<115>(bytes, kBoardNameOffset);
  record.OperatorName = ReadText<35>(bytes, kOperatorNameOffset);
  record.SystemLogPath = ReadText<255>(bytes, kSystemLogPathOffset);
  return record;
}

std::array<std::uint8_t, kLastCallRecordSize> EncodeLastCall(const LastCallRecord& record) {
  std::array<std::uint8_t, kLastCallRecordSize> bytes{};
  bytes[kNodeOffset] = record.Node;
  WriteText(bytes, kCallerNameOffset, record.CallerName);
  WriteText(bytes, kCallerHandleOffset, record.CallerHandle);
  WriteText(bytes, kLocationOffset, record.Location);
  WriteLittleEndian(bytes, kBaudOffset, 2, record.Baud);
  WriteLittleEndian(bytes, kTimesOffset, 4, static_cast<std::uint32_t>(record.Times));
  WriteText(bytes, kLogOnOffset, record.LogOn);
  WriteText(bytes, kLogOffOffset, record.LogOff);
  bytes[kAttributeOffset] = record.Attribute;
  return bytes;
}

std::array<std::uint8_t, kConfigRecordSize> EncodeConfig(const ConfigRecord& record) {
  // Everything outside the three fields stays 0, so writing this over an existing configuration
  // would lose its other settings.
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  WriteText(bytes, kBoardNameOffset, record.BoardName);
  WriteText(bytes, kOperatorNameOffset, record.OperatorName);
  WriteText(bytes, kSystemLogPathOffset, record.SystemLogPath);
  return bytes;
}

}  // namespace bbs
