// The hashids algorithm: a salted shuffle of the alphabet per number.
#include "bbs/hashids.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bbs {

namespace {

// Turns lists of numbers into short ids and back, with every step driven by the salt. The
// constructor splits the characters into three disjoint sets: separators, guards and the working
// alphabet. Encode and Decode then start from the same working alphabet and reshuffle it in step
// for each number, so both must do so in the same way. Decode accepts an id only if encoding its
// numbers gives that id again.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
constexpr std::string_view kSeparators = "cfhistuCFHISTU";
constexpr double kSeparatorDiv = 3.5;
constexpr std::size_t kGuardDiv = 12;
// Numbers above JavaScript's exact integers are no package's output.
constexpr std::uint64_t kLargestNumber = (std::uint64_t{1} << 53) - 1;

unsigned Code(char c) { return static_cast<unsigned char>(c); }

// Swaps from the end down, choosing each partner from the salt's bytes, their running sum and the
// position in the salt, so equal input gives equal output. "abc" with the salt "A" (65) swaps
// places 2 and 0, then 1 and 0, and becomes "bca".
std::string Shuffle(std::string alphabet, std::string_view salt) {
  if (salt.empty() || alphabet.size() < 2) return alphabet;
  std::size_t v = 0;
  std::size_t p = 0;
  for (std::size_t i = alphabet.size() - 1; i > 0; --i, ++v) {
    v %= salt.size();
    const unsigned integer = Code(salt[v]);
    p += integer;
    const std::size_t j = (integer + v + p) % i;
    std::swap(alphabet[i], alphabet[j]);
  }
  return alphabet;
}

// Writes the number in base alphabet.size(), highest digit first: 5 over "abc" is "bc". The
// do-while gives 0 one character too.
std::string Hash(std::uint64_t input, std::string_view alphabet) {
  std::string id;
  do {
    id.insert(id.begin(), alphabet[input % alphabet.size()]);
    input /= alphabet.size();
  } while (input != 0);
  return id;
}

// The reverse of Hash: "bc" over "abc" is 1 * 3 + 2 = 5. An empty input or a foreign character
// gives none.
std::optional<std::uint64_t> Unhash(std::string_view input, std::string_view alphabet) {
  if (input.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : input) {
    const std::size_t at = alphabet.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    // Tested before multiplying, so the number can neither pass the limit nor overflow.
    if (number > (kLargestNumber - at) / alphabet.size()) return std::nullopt;
    number = number * alphabet.size() + at;
  }
  return number;
}

// Keeps empty parts, so n marks give n + 1 parts. The parts are views and need `text` to outlive
// them.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view marks) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || marks.find(text[i]) != std::string_view::npos) {
      parts.push_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return parts;
}

}  // namespace

Hashids::Hashids(std::string_view salt_latin1) : salt_(salt_latin1) {
  for (const char c : kAlphabet) {
    if (alphabet_.find(c) == std::string::npos) alphabet_ += c;
  }
  for (const char c : kSeparators) {
    if (alphabet_.find(c) != std::string::npos) separators_ += c;
  }
  std::erase_if(alphabet_, [&](char c) { return separators_.find(c) != std::string::npos; });
  separators_ = Shuffle(separators_, salt_);

  // The 62 characters leave 48 beside 14 separators; 48 / 14 is about 3.43, below 3.5, so both
  // sets pass unchanged.
  if (separators_.empty() ||
      static_cast<double>(alphabet_.size()) / static_cast<double>(separators_.size()) > kSeparatorDiv) {
    auto wanted = static_cast<std::size_t>(std::ceil(static_cast<double>(alphabet_.size()) / kSeparatorDiv));
    if (wanted == 1) ++wanted;
    if (wanted > separators_.size()) {
      const std::size_t more = wanted - separators_.size();
      separators_ += alphabet_.substr(0, more);
      alphabet_.erase(0, more);
    } else {
      separators_.resize(wanted);
    }
  }
  alphabet_ = Shuffle(alphabet_, salt_);
  // Rounded up: (48 + 11) / 12 = 4 guards, which leaves 44 characters to encode with.
  const std::size_t guard_count = (alphabet_.size() + kGuardDiv - 1) / kGuardDiv;
  if (alphabet_.size() < 3) {
    guards_ = separators_.substr(0, guard_count);
    separators_.erase(0, guard_count);
  } else {
    guards_ = alphabet_.substr(0, guard_count);
    alphabet_.erase(0, guard_count);
  }
}

std::string Hashids::Encode(const std::vector<std::uint64_t>& numbers) const {
  if (numbers.empty()) return {};
  std::uint64_t id_int = 0;
  // Mixes all the numbers into the choice of the first character, which then salts each shuffle.
  for (std::size_t i = 0; i < numbers.size(); ++i) id_int += numbers[i] % (i + 100);
  std::string alphabet = alphabet_;
  const char lottery = alphabet[id_int % alphabet.size()];
  std::string id(1, lottery);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::string buffer = std::string(1, lottery) + salt_ + alphabet;
    alphabet = Shuffle(alphabet, std::string_view(buffer).substr(0, alphabet.size()));
    const std::string last = Hash(numbers[i], alphabet);
    id += last;
    if (i + 1 < numbers.size()) {
      // The separator depends on the number, the first character written for it and its position.
      // No separator follows the last number.
      const std::uint64_t number = numbers[i] % (Code(last[0]) + i);
      id += separators_[number % separators_.size()];
    }
  }
  return id;
}

std::optional<std::vector<std::uint64_t>> Hashids::Decode(std::string_view id) const {
  if (id.empty()) return std::nullopt;
  std::vector<std::string_view> parts = SplitAt(id, guards_);
  // With guards around it the payload is the second part; otherwise it is the first.
  std::string_view breakdown = parts[parts.size() == 2 || parts.size() == 3 ? 1 : 0];
  if (breakdown.empty()) return std::nullopt;
  const char lottery = breakdown[0];
  std::string alphabet = alphabet_;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view sub_id : SplitAt(breakdown.substr(1), separators_)) {
    std::string buffer = std::string(1, lottery) + salt_ + alphabet;
    alphabet = Shuffle(alphabet, std::string_view(buffer).substr(0, alphabet.size()));
    const auto number = Unhash(sub_id, alphabet);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  // Catches ids that split cleanly but carry the wrong first character or separator. An id with
  // guards fails here too, as Encode adds none.
  if (Encode(numbers) != id) return std::nullopt;
  return numbers;
}

}  // namespace bbs
