// Display files: the variant for the graphics mode, read in pieces and sent to both sides.
#include "kit/display_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kit/ansi_avatar.h"
#include "kit/door_session.h"
#include "kit/kit_constants.h"
#include "kit/output.h"
#include "kit/status_line.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr std::uint8_t kPlainKind = 0;
constexpr std::uint8_t kAnsiKind = 1;
constexpr std::uint8_t kAvatarKind = 2;

constexpr std::size_t kTextBufferBytes = 5000;
constexpr std::size_t kLongestPiece = 255;
// 1-based: a cut piece's tail is its characters 200-255.
constexpr std::size_t kCutPosition = 200;
constexpr std::size_t kExtensionLength = 4;

constexpr char kEndOfText = '\x1a';

struct Variant {
  std::string_view extension;
  std::uint8_t kind;
};

constexpr Variant kPlainVariants[] = {{".ASC", kPlainKind}, {".MSG", kPlainKind}};
constexpr Variant kAnsiVariants[] = {{".ANS", kAnsiKind}, {".ASC", kPlainKind}, {".MSG", kPlainKind}};
constexpr Variant kAvatarVariants[] = {{".AVT", kAvatarKind}, {".ASC", kPlainKind}, {".MSG", kPlainKind}};

std::string Place(std::string_view operation, const Text& name) {
  return platform::Place(operation, name.View());
}

// CR LF or LF CR at the end of the piece, except where, in an AVATAR file, the
// pair is the row and column of a cursor placement (^V 8 row column).
bool EndsWithLineEnd(const Text& piece, std::uint8_t kind) {
  const std::size_t length = piece.Length();
  if (length < 2) return false;
  const char first = piece[length - 2];
  const char second = piece[length - 1];
  const bool pair = (first == '\r' && second == '\n') || (first == '\n' && second == '\r');
  if (!pair) return false;
  return !(kind == kAvatarKind && length >= 4 && piece[length - 4] == kAvatarLeadIn);
}

bool StartsCode(std::string_view tail, std::size_t at, std::uint8_t kind) {
  if (at + 1 >= tail.size()) return false;
  if (kind == kAnsiKind) return tail[at] == kEscape && tail[at + 1] == '[';
  const auto operand = static_cast<std::uint8_t>(tail[at + 1]);
  return tail[at] == kAvatarLeadIn && operand >= 1 && operand <= 8;
}

// A full piece is cut so that a code starting in its last 56 characters goes
// whole into the next piece; returns that carry-over (empty when none starts there).
Text CutBeforeCode(Text& piece, std::uint8_t kind) {
  const Text tail(piece.View().substr(kCutPosition - 1));
  const std::string_view tail_view = tail.View();
  for (std::size_t at = 0; at < tail_view.size(); ++at) {
    if (StartsCode(tail_view, at, kind)) {
      piece.Truncate(kCutPosition - 1 + at);
      return Text(tail_view.substr(at));
    }
  }
  return Text();
}

void WritePiece(const Text& piece, std::int16_t line_ends, std::uint8_t kind) {
  switch (kind) {
    case kAnsiKind: SendAnsi(piece, line_ends); return;
    case kAvatarKind: SendAvatar(piece, line_ends); return;
    default: SendLine(piece, line_ends); return;
  }
}

// Size in bytes through a record file of record size 1; false when it cannot be opened.
bool ProbeSize(const Text& name, std::int64_t& size) {
  if (DoorSession.ShareLoaded) platform::Installed().files->SetOpenMode(kSharedRecordOpenMode);
  platform::RecordFile probe;
  if (probe.Open(name.View(), 1) != platform::kOk) return false;
  platform::Check(probe.SizeInBytes(size), Place("FileSize", name));
  platform::Check(probe.Close(), Place("Close", name));
  return true;
}

}  // namespace

void ShowFile(const Text& name, std::uint8_t kind) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;

  std::int64_t size = 0;
  if (!ProbeSize(name, size)) {
    DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }
  platform::TextFile file;
  if (file.OpenRead(name.View()) != platform::kOk) {
    DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }
  file.SetBuffer(kTextBufferBytes);
  const std::string read_place = Place("Read", name);

  // Only the current piece and its carry-over are held: memory stays the same
  // whatever the file's length or content.
  std::int64_t bytes_read = 0;
  Text carry_over;
  do {
    Text piece = carry_over;
    carry_over = Text();
    bool line_end = false;
    while (bytes_read < size && !line_end && piece.Length() < kLongestPiece) {
      char character = 0;
      platform::Check(file.ReadChar(character), read_place);
      // The text ended before the size said it would (a Ctrl-Z in the file, or
      // the file shrank while shown): nothing real is left to read.
      if (character == kEndOfText && file.AtEnd()) {
        bytes_read = size;
        break;
      }
      ++bytes_read;
      piece.Append(character);
      line_end = EndsWithLineEnd(piece, kind);
    }
    if (line_end) piece.Truncate(piece.Length() - 2);
    if (piece.Length() == kLongestPiece && (kind == kAnsiKind || kind == kAvatarKind)) {
      carry_over = CutBeforeCode(piece, kind);
    }
    const Text shown = DoorSession.DisplayLineHook ? DoorSession.DisplayLineHook(piece) : piece;
    WritePiece(shown, line_end ? 1 : 0, kind);
  } while ((bytes_read < size || !carry_over.Empty()) && DoorSession.FossilActive);

  platform::Check(file.Close(), Place("Close", name));
}

void ShowDisplayFile(const Text& name) {
  Text base = name;
  const std::size_t dot = base.View().find('.');
  if (dot != std::string_view::npos) base.Truncate(dot);

  std::span<const Variant> variants;
  switch (DoorSession.GraphicsMode) {
    case GraphicsMode::Plain: variants = kPlainVariants; break;
    case GraphicsMode::Ansi: variants = kAnsiVariants; break;
    case GraphicsMode::Avatar: variants = kAvatarVariants; break;
    default: return;
  }

  // A name with no room left for its extension would be cut to some other
  // file's name; it names no display file.
  if (base.Length() + kExtensionLength > Text::kCapacity) {
    CheckSession();
    if (DoorSession.DoorError == DoorError::Ok) DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }

  for (const Variant& variant : variants) {
    ShowFile(base + variant.extension, variant.kind);
    if (DoorSession.DoorError != DoorError::FileNotOpened) return;
  }
}

}  // namespace kit
