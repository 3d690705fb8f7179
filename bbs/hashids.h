// Decoding of "hashids" ids, as the JavaScript hashids package 2.x makes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbs {

// Default alphabet and separators, no minimum length. The salt is given as
// JavaScript sees a string: one char a UTF-16 unit, here each below 256, so a
// text in Latin-1 ("\xBD" for the one character ½).
class Hashids {
 public:
  explicit Hashids(std::string_view salt_latin1);
  // The numbers `id` encodes; none when it is no id of this salt (it must
  // encode back to itself, as the package checks).
  std::optional<std::vector<std::uint64_t>> Decode(std::string_view id) const;
  std::string Encode(const std::vector<std::uint64_t>& numbers) const;

 private:
  std::string salt_;
  std::string alphabet_;
  std::string separators_;
  std::string guards_;
};

}  // namespace bbs
