// Turns ANSI text into executor calls: the sequence rules only, no screen.
#include "kit/ansi_parser.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "kit/kit_constants.h"
#include "kit/text_helpers.h"

namespace kit {
namespace {

constexpr std::string_view kFinals = "ABCDHJKfmsu";

// A held parameter text of 255 bytes splits into at most 256 parts.
constexpr std::size_t kMostParts = platform::Text::kCapacity + 1;

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value); }

// TextToLong of one part: anything not a whole number, "10;3" included, is 0.
std::int32_t Value(std::string_view part) { return TextToLong(platform::Text(part)); }

}  // namespace

void AnsiParser::Feed(char byte) {
  switch (state_) {
    case State::Printing:
      if (byte == kEscape) {
        state_ = State::Escape;
      } else {
        executor_.Print(byte);
      }
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Sequence;
        parameters_ = platform::Text();
        return;
      }
      // A lone ESC is an ordinary character; the byte after it starts afresh.
      executor_.Print(kEscape);
      state_ = State::Printing;
      Feed(byte);
      return;
    case State::Sequence:
      if (kFinals.find(byte) != std::string_view::npos) {
        state_ = State::Printing;
        Dispatch(byte);
        parameters_ = platform::Text();
      } else {
        parameters_.Append(byte);
      }
      return;
  }
}

void AnsiParser::Finish() {
  if (state_ == State::Escape) {
    executor_.Print(kEscape);
  } else if (state_ == State::Sequence) {
    executor_.Print(kEscape);
    executor_.Print('[');
    for (const char byte : parameters_.View()) executor_.Print(byte);
  }
  state_ = State::Printing;
  parameters_ = platform::Text();
}

void AnsiParser::Dispatch(char final_byte) {
  switch (final_byte) {
    case 'A': Move(&AnsiExecutor::CursorUp); return;
    case 'B': Move(&AnsiExecutor::CursorDown); return;
    case 'C': Move(&AnsiExecutor::CursorForward); return;
    case 'D': Move(&AnsiExecutor::CursorBack); return;
    case 'H':
    case 'f': Position(); return;
    case 'J': executor_.EraseDisplay(); return;
    case 'K': executor_.EraseLine(); return;
    case 'm': Rendition(); return;
    case 's': executor_.SaveCursor(); return;
    case 'u': executor_.RestoreCursor(); return;
    default: return;
  }
}

// An empty or zero count is one step; the count is cut to 8 bits after that,
// so 256 moves nothing.
void AnsiParser::Move(void (AnsiExecutor::*move)(std::uint8_t)) {
  const std::int32_t n = Value(parameters_.View());
  (executor_.*move)(n == 0 ? std::uint8_t{1} : LowByte(n));
}

// "row;column", split at the first ";", either part may be missing; 0 counts as 1.
void AnsiParser::Position() {
  const std::string_view parameters = parameters_.View();
  std::int32_t row = 0;
  std::int32_t column = 0;
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) {
    row = Value(parameters);
  } else {
    row = Value(parameters.substr(0, semicolon));
    column = Value(parameters.substr(semicolon + 1));
  }
  if (row == 0) row = 1;
  if (column == 0) column = 1;
  executor_.CursorPosition(LowByte(column), LowByte(row));
}

void AnsiParser::Rendition() {
  std::array<std::uint8_t, kMostParts> values{};
  std::size_t count = 0;
  std::string_view rest = parameters_.View();
  while (true) {
    const std::size_t semicolon = rest.find(';');
    values[count++] = LowByte(Value(rest.substr(0, semicolon)));
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  executor_.SelectGraphicRendition(std::span<const std::uint8_t>(values.data(), count));
}

}  // namespace kit
