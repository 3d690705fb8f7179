// The I/O error exit.
#include "platform/process.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/services.h"

namespace platform {

namespace {

// Prepares text for a terminal and ends the process on an I/O error. ControlsShown and
// TerminalSafe share IsControl and AppendCaret, and differ from 80h up: the first copies those
// bytes, the second keeps them only where Utf8Length accepts a whole character. IoErrorExit sends
// its line to the installed console and throws the same line on, together with the hint of the
// last file fault.
void AppendCaret(std::string& out, unsigned char byte) {
  out += '^';
  // Bytes 0-31 map to '@' up to '_', so 27 gives ^[; 127 + '@' would be 191, outside ASCII, hence
  // the '?'.
  out += static_cast<char>(byte == 127 ? '?' : byte + '@');
}

bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

// The length of the well-formed UTF-8 character at the start of `bytes`, or 0.
std::size_t Utf8Length(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, and 80-BF are continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i) & 0x3Fu);
  }
  // Indexed by length, so entries 0 and 1 are fillers. E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls: some terminals obey them
  return length;
}

}  // namespace

std::string ControlsShown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      AppendCaret(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string TerminalSafe(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    std::size_t taken = 1;
    if (IsControl(byte)) {
      AppendCaret(out, byte);
    } else if (byte < 0x80) {
      out += bytes.front();
    } else if (const std::size_t length = Utf8Length(bytes); length > 0) {
      out.append(bytes.substr(0, length));
      taken = length;
    } else {
      // Here taken stays 1, so decoding resumes at the very next byte: E2 41 gives \xe2A.
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
    bytes.remove_prefix(taken);
  }
  return out;
}

void IoErrorExit(DosError error, std::string_view place) {
  const int number = DosErrorNumber(error);
  std::string line = "Runtime error " + std::to_string(number) + " at ";
  line.append(ControlsShown(place));
  line += '.';
  if (Console* console = Installed().console) {
    console->Write(line);
    console->WriteLineEnd();
  }
  // The hint is used only if its fault carries the same error, so a fault of another kind does not
  // explain this one.
  const FileFault& fault = LastFileFault();
  // The names in it come from the sysop's files: shown, never obeyed.
  std::string hint = fault.error == error ? ControlsShown(fault.Hint()) : std::string();
  throw ProcessEnded{number, line, std::move(hint)};
}

}  // namespace platform
