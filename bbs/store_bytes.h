// Field decoding for the BBSes' packed records and text lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bbs {

inline std::span<const std::uint8_t> AsBytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Little-endian integers at `offset`; the caller keeps offset + width inside the span.
inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}
inline std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(ReadU32(bytes, offset));
}
inline std::int64_t ReadI64(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::uint64_t low = ReadU32(bytes, offset);
  const std::uint64_t high = ReadU32(bytes, offset + 4);
  return static_cast<std::int64_t>(low | high << 32);
}

// A Pascal String[capacity] at `offset` (a length byte, then capacity bytes);
// a length byte above the capacity is taken as the capacity.
inline std::string_view PascalField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
  return {reinterpret_cast<const char*>(bytes.data() + offset + 1), length};
}

// A C char[width] at `offset`: the bytes before the first NUL, or all of them.
inline std::string_view CField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  const std::string_view field(reinterpret_cast<const char*>(bytes.data() + offset), width);
  return field.substr(0, field.find('\0'));
}

inline bool HasNul(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  const auto field = bytes.subspan(offset, width);
  return std::find(field.begin(), field.end(), std::uint8_t{0}) != field.end();
}

inline std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace bbs
