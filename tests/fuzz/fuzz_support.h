#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/door_session.h"
#include "platform/console.h"
#include "platform/host/terminal_console.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"

namespace fuzz_support {

// A broken invariant is a crash to the fuzzer: it keeps the input and stops.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// One directory for the whole fuzzing process, the current directory of every
// run; removed at exit.
inline const std::filesystem::path& ScratchDirectory() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorva-fuzz-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDirectory(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return path;
}

// For one run: the scratch directory emptied and made the current one; the
// fuzzer's own directory is current again afterwards, for its corpus and crash
// files.
class ScratchRun {
 public:
  ScratchRun() : previous_(std::filesystem::current_path()) {
    const std::filesystem::path& dir = ScratchDirectory();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::filesystem::remove_all(entry.path());
    }
    std::filesystem::current_path(dir);
  }
  ~ScratchRun() { std::filesystem::current_path(previous_); }
  ScratchRun(const ScratchRun&) = delete;
  ScratchRun& operator=(const ScratchRun&) = delete;

 private:
  std::filesystem::path previous_;
};

inline void WriteFile(const std::string& relative, std::string_view bytes) {
  const std::filesystem::path file = ScratchDirectory() / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& relative) {
  std::ifstream in(ScratchDirectory() / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Process start on the simulated platform: a zeroed kit record and the
// simulations installed; uninstalled again at the end of the run.
class FreshProcess {
 public:
  FreshProcess() {
    kit::DoorSession = {};
    platform::Installed() = sim.Services();
  }
  ~FreshProcess() {
    kit::DoorSession = {};
    platform::Installed() = {};
  }
  FreshProcess(const FreshProcess&) = delete;
  FreshProcess& operator=(const FreshProcess&) = delete;

  platform::SimPlatform sim;
};

struct Ending {
  bool ended = false;
  int exit_code = 0;
  std::string message;
  std::string hint;
};

template <typename Body>
Ending RunToEnd(Body&& body) {
  try {
    body();
  } catch (const platform::ProcessEnded& ended) {
    return {true, ended.exit_code, ended.message, ended.hint};
  }
  return {};
}

inline std::size_t CountEscapes(std::string_view bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\x1b'));
}

// What the sysop's terminal receives for this screen holds the drawer's own
// codes and nothing that a character on the screen could add: the same screen
// with every character replaced draws with exactly as many ESC bytes.
inline bool SysopTerminalHoldsOnlyItsOwnCodes(const platform::Console& console) {
  platform::Console blank = console;
  auto& memory = blank.ScreenMemory();
  for (std::size_t cell = 0; cell < memory.size(); cell += 2) memory[cell] = 'x';
  const platform::host::TerminalSize size{platform::kScreenColumns, platform::kScreenRows};
  platform::host::ScreenDrawer drawn;
  platform::host::ScreenDrawer reference;
  return CountEscapes(drawn.Redraw(console, size)) == CountEscapes(reference.Redraw(blank, size));
}

inline bool CursorInsideWindow(const platform::Console& console) {
  const int column = console.ScreenCursorColumn();
  const int row = console.ScreenCursorRow();
  return column >= console.WindowLeft() && column <= console.WindowRight() &&
         row >= console.WindowTop() && row <= console.WindowBottom();
}

inline bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

// The drop file with every character of the caller's name lines (7 and 8)
// replaced by 'x': lines end at CR, CR LF or LF, and Ctrl-Z ends the text, as
// the reader takes them, so every other line reads the same.
inline std::string WithPlainName(std::string text) {
  int line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    if (byte == '\x1a') break;
    if (byte == '\r' || byte == '\n') {
      if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
    } else if (line == 7 || line == 8) {
      text[i] = 'x';
    }
  }
  return text;
}

}  // namespace fuzz_support
