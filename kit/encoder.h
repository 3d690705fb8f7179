// The encoder interface: what the caller's terminal is sent for colour,
// clearing and the cursor, and what else a graphics mode decides.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/door_session.h"
#include "platform/pascal_text.h"

namespace kit {

// How an operation meets a mode.
enum class Fit : std::uint8_t {
  Fits,           // its codes go to the caller and it acts on the console
  NotInThisMode,  // refused with DoorError 10; nothing changes
  NoMode,         // a mode value without codes (a drop file may say 3 or 9): nothing happens, no error
};

// The local interpreter a mode's codes go through; the values are ShowFile's kinds.
enum class Interpreter : std::uint8_t { None = 0, Ansi = 1, Avatar = 2 };

// One extension a display file is looked for under, and how its codes are drawn.
struct DisplayVariant {
  std::string_view extension;
  Interpreter interpreter;
};

// An operation's codes for the caller, when the mode allows the operation at all.
struct Codes {
  Fit fit = Fit::Fits;
  Text bytes;
};

// The colour state a colour's codes are built against, as it stands before them.
struct ColourBefore {
  bool blink_on = false;
  // Foreground 0-15, +128 after a blinking colour; any other value matches no colour.
  std::uint8_t current_foreground = 0;
};

// Encoders hold no state: what they need is passed in, what changes is the caller's.
class Encoder {
 public:
  virtual ~Encoder() = default;

  // The codes for a colour byte (background * 16 + foreground, + 128 for blink).
  virtual Codes Colour(std::uint8_t colour, const ColourBefore& before) const = 0;
  // The codes that clear the caller's screen and home its cursor; empty for none.
  virtual Text Clear() const = 0;
  // The codes that place the caller's cursor; 1-based, column first.
  virtual Codes CursorTo(std::uint8_t column, std::uint8_t row) const = 0;
  // The mode's name on the status line: four characters, or empty.
  virtual std::string_view Tag() const = 0;
  // The extensions a display file is looked for under, in order; none: no file is shown.
  virtual std::span<const DisplayVariant> DisplayVariants() const = 0;
  // Whether text in the codes of `interpreter` may go to the caller.
  virtual Fit Takes(Interpreter interpreter) const = 0;
  // True where the mode's terminals may wrap elsewhere than the PC console, so
  // that the place a wrap leaves the cursor is worth sending.
  virtual bool NamesPlaceAfterWrap() const = 0;
};

// The blink bit split off a colour byte: 128 alone is background 8 without blink.
struct SplitColour {
  std::uint8_t colour;  // without the blink bit
  bool blink;
};
SplitColour SplitBlink(std::uint8_t colour);

}  // namespace kit
