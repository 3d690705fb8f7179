// Fuzzes the local ANSI and AVATAR interpreters: texts through SendAnsi/SendAvatar onto the console of an open session.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/ansi_avatar.h"
#include "kit/door_session.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Opens one session in ANSI or AVATAR mode and sends it texts until the fuzzer's bytes run out.
// After each text it checks what went out on the line, then that the window and the status row on
// the console are as they were when the session opened. The session is not reopened between texts,
// so each one starts from the screen and cursor the last one left.
constexpr std::uint8_t kStatusRow = 25;

// Copies the row out of screen memory at two bytes a cell; with 80 columns, row 25 starts at 2 *
// 80 * 24 = 3840. Comparing raw cells catches a changed colour as well as a changed character.
std::array<std::uint8_t, 2 * platform::kScreenColumns> StatusCells(const platform::Console& console) {
  std::array<std::uint8_t, 2 * platform::kScreenColumns> cells{};
  const auto& memory = console.ScreenMemory();
  std::copy_n(memory.begin() + 2 * platform::kScreenColumns * (kStatusRow - 1), cells.size(), cells.begin());
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const bool avatar = input.ConsumeBool();
  const bool remote = input.ConsumeBool();
  // Off for one value in eight, and also for an empty input, because an exhausted provider returns
  // the low end of the range.
  const bool local_output = input.ConsumeIntegralInRange(0, 7) != 0;

  fuzz_support::FreshProcess process;
  platform::SimPlatform& sim = process.sim;
  kit::KitStartup();
  kit::OpenSession(1, remote ? 2400 : 0, "Fuzz Caller", "Fuzz", 3600,
                   avatar ? kit::GraphicsMode::Avatar : kit::GraphicsMode::Ansi, kStatusRow);
  kit::DoorSession.LocalOutputEnabled = local_output;
  const platform::Console& console = sim.console;
  const auto status = StatusCells(console);
  const std::array<std::uint8_t, 4> window = {console.WindowLeft(), console.WindowTop(),
                                              console.WindowRight(), console.WindowBottom()};

  while (input.remaining_bytes() > 0) {
    const auto count = input.ConsumeIntegralInRange<std::int16_t>(-1, 2);
    const platform::Text text(input.ConsumeRandomLengthString(platform::Text::kCapacity));
    // Sent() gathers output, so it is emptied here to compare this text alone.
    sim.fossil.ClearSent();
    if (avatar) {
      kit::SendAvatar(text, count);
    } else {
      kit::SendAnsi(text, count);
    }
    fuzz_support::Require(kit::DoorSession.DoorError == kit::DoorError::Ok, "the writer of the session's mode runs");
    // Stays empty for a local session, where nothing may go out on the line. A count of -1 or 0
    // adds no line end, a count of 2 adds two.
    std::string expected;
    if (remote) {
      expected = text.String();
      for (int i = 0; i < count; ++i) expected += "\r\n";
    }
    fuzz_support::Require(sim.fossil.Sent() == expected, "the caller receives the text unchanged and its line ends");
    fuzz_support::Require(fuzz_support::CursorInsideWindow(console), "the cursor stays inside the window");
    const std::array<std::uint8_t, 4> now = {console.WindowLeft(), console.WindowTop(),
                                             console.WindowRight(), console.WindowBottom()};
    fuzz_support::Require(now == window, "the text window stays above the status line");
    fuzz_support::Require(StatusCells(console) == status, "nothing is written on the status line");
  }
  return 0;
}
