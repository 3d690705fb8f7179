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
#include "kit/session_encoder.h"
#include "kit/status_line.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr auto kAnsiKind = static_cast<std::uint8_t>(Interpreter::Ansi);
constexpr auto kAvatarKind = static_cast<std::uint8_t>(Interpreter::Avatar);

constexpr std::size_t kTextBufferBytes = 5000;
constexpr std::size_t kLongestPiece = 255;
// 1-based: a cut piece's tail is its characters 200-255.
constexpr std::size_t kCutPosition = 200;
constexpr std::size_t kExtensionLength = 4;

constexpr char kEndOfText = '\x1a';

// A SAUCE record closes a file as metadata: optionally a "COMNT" block of 64-byte
// lines before it, a Ctrl-Z before both.
constexpr std::string_view kSauceId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
constexpr std::int64_t kSauceRecordBytes = 128;
constexpr std::int64_t kCommentLineBytes = 64;
constexpr std::size_t kSauceCommentCount = 104;  // offset of the count of comment lines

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

// `count` bytes from `offset`; false when the file no longer reaches that far.
bool ReadAt(platform::RecordFile& file, std::int64_t offset, std::int64_t count,
            const std::string& place, std::string& bytes) {
  bytes.clear();
  platform::Check(file.Seek(static_cast<std::uint32_t>(offset)), place);
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint8_t byte = 0;
    const platform::DosError result = file.Read(std::span<std::uint8_t>(&byte, 1));
    if (result == platform::DosError::ReadPastEnd) return false;
    platform::Check(result, place);
    bytes.push_back(static_cast<char>(byte));
  }
  return true;
}

// Where the art ends in a file of `size` bytes: before a SAUCE record at its
// end, with its comment block and the Ctrl-Z before them; else at its size. A
// comment count that does not match a "COMNT" block leaves the block's bytes as art.
std::int64_t ArtSize(platform::RecordFile& file, std::int64_t size, const std::string& place) {
  if (size < kSauceRecordBytes || size > 0xFFFFFFFFLL) return size;
  std::int64_t art_end = size - kSauceRecordBytes;
  std::string bytes;
  if (!ReadAt(file, art_end, kSauceRecordBytes, place, bytes)) return size;
  if (bytes.compare(0, kSauceId.size(), kSauceId) != 0) return size;
  const auto comment_lines = static_cast<std::uint8_t>(bytes[kSauceCommentCount]);
  const std::int64_t comment_bytes =
      comment_lines == 0 ? 0
                         : static_cast<std::int64_t>(kCommentId.size()) + kCommentLineBytes * comment_lines;
  if (comment_bytes > 0 && comment_bytes <= art_end &&
      ReadAt(file, art_end - comment_bytes, static_cast<std::int64_t>(kCommentId.size()), place, bytes) &&
      bytes == kCommentId) {
    art_end -= comment_bytes;
  }
  if (art_end > 0 && ReadAt(file, art_end - 1, 1, place, bytes) && bytes[0] == kEndOfText) --art_end;
  return art_end;
}

// The size of the art through a record file of record size 1; false when it
// cannot be opened.
bool ProbeSize(const Text& name, std::int64_t& size) {
  if (DoorSession.ShareLoaded) platform::Installed().files->SetOpenMode(kSharedRecordOpenMode);
  platform::RecordFile probe;
  if (probe.Open(name.View(), 1) != platform::DosError::Ok) return false;
  platform::Check(probe.SizeInBytes(size), Place("FileSize", name));
  size = ArtSize(probe, size, Place("Read", name));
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
  if (file.OpenRead(name.View()) != platform::DosError::Ok) {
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
      // Every byte is data, Ctrl-Z too: it is an ordinary AVATAR operand.
      char character = 0;
      bool got = false;
      platform::Check(file.ReadByte(character, got), read_place);
      if (!got) {
        // The file shrank while shown: it ends where it really ends.
        size = bytes_read;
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

  const std::span<const DisplayVariant> variants = SessionEncoder().DisplayVariants();
  if (variants.empty()) return;

  // A name with no room left for its extension would be cut to some other
  // file's name; it names no display file.
  if (base.Length() + kExtensionLength > Text::kCapacity) {
    CheckSession();
    if (DoorSession.DoorError == DoorError::Ok) DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }

  for (const DisplayVariant& variant : variants) {
    ShowFile(base + variant.extension, static_cast<std::uint8_t>(variant.interpreter));
    if (DoorSession.DoorError != DoorError::FileNotOpened) return;
  }
}

}  // namespace kit
