// The length-prefixed CP437 text of at most N characters.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A CP437 text of at most N bytes; assigning or appending keeps the first N.
template <std::size_t N>
class PascalText {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = N;

  PascalText() = default;
  template <typename Bytes>
    requires std::convertible_to<const Bytes&, std::string_view>
  PascalText(const Bytes& bytes) {  // NOLINT: implicit on purpose, assigning cuts
    Assign(std::string_view(bytes));
  }
  template <std::size_t M>
  PascalText(const PascalText<M>& other) {  // NOLINT: implicit on purpose
    Assign(other.View());
  }

  std::string_view View() const { return {bytes_.data(), length_}; }
  std::string String() const { return std::string(View()); }
  std::uint8_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // 0-based; the caller keeps the index below Length().
  char operator[](std::size_t index) const { return bytes_[index]; }
  char& operator[](std::size_t index) { return bytes_[index]; }

  // Appends what still fits.
  PascalText& Append(std::string_view bytes) {
    const std::size_t room = N - length_;
    const std::size_t count = std::min(room, bytes.size());
    std::copy_n(bytes.data(), count, bytes_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + count);
    return *this;
  }
  PascalText& Append(char byte) { return Append(std::string_view(&byte, 1)); }
  template <std::size_t M>
  PascalText& Append(const PascalText<M>& other) {
    return Append(other.View());
  }
  PascalText& operator+=(std::string_view bytes) { return Append(bytes); }
  PascalText& operator+=(char byte) { return Append(byte); }
  template <std::size_t M>
  PascalText& operator+=(const PascalText<M>& other) {
    return Append(other.View());
  }

  // Keeps the first `count` bytes (no effect when count >= Length()).
  void Truncate(std::size_t count) {
    if (count < length_) length_ = static_cast<std::uint8_t>(count);
  }

  friend bool operator==(const PascalText& a, const PascalText& b) { return a.View() == b.View(); }
  friend bool operator==(const PascalText& a, std::string_view b) { return a.View() == b; }

 private:
  void Assign(std::string_view bytes) {
    // string_view::copy, not copy_n: GCC 12 at -O3 takes an inlined std::string's
    // small buffer for the source's bound and warns falsely (-Warray-bounds).
    const std::size_t count = std::min(bytes.size(), N);
    bytes.copy(bytes_.data(), count);
    length_ = static_cast<std::uint8_t>(count);
  }

  std::uint8_t length_ = 0;
  std::array<char, N> bytes_{};
};

using Text = PascalText<255>;  // text operations return this, cut to 255

// Concatenation cut to 255, as every text operation is.
template <std::size_t N, typename Rhs>
Text operator+(const PascalText<N>& lhs, const Rhs& rhs) {
  Text result(lhs);
  if constexpr (std::is_same_v<Rhs, char>) {
    result.Append(rhs);
  } else if constexpr (requires { rhs.View(); }) {
    result.Append(rhs.View());
  } else {
    result.Append(std::string_view(rhs));
  }
  return result;
}

}  // namespace platform
