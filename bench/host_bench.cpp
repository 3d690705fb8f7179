// Micro-benchmarks of the host back ends that sit on the door's output path:
// the telnet codec and the drawing of the local screen on the sysop's terminal.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/console.h"
#include "platform/host/host_fossil.h"
#include "platform/host/telnet_codec.h"
#include "platform/host/terminal_console.h"
#include "platform/host/wait_set.h"
#include "tests/support/loopback.h"

namespace {

// One full page of the list, as the caller receives it, through the codec.
void BM_TelnetEncodePage(benchmark::State& state) {
  std::string page = bench::SimulatedFirstPage();
  if (state.range(0) != 0) {
    // Every 64th byte 255, which the codec must double.
    for (std::size_t i = 0; i < page.size(); i += 64) page[i] = '\xFF';
  }
  platform::host::TelnetCodec codec;
  codec.Start();
  benchmark::DoNotOptimize(codec.TakeWire());
  std::size_t wire_bytes = 0;
  for (auto _ : state) {
    codec.Send(page);
    const std::string wire = codec.TakeWire();
    wire_bytes = wire.size();
    benchmark::DoNotOptimize(wire.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
}
BENCHMARK(BM_TelnetEncodePage)->Arg(0)->Arg(1)->ArgName("iac");

// Reads whatever the door's side has written, without waiting; the byte count.
std::size_t Drain(int fd) {
  char buffer[16384];
  std::size_t total = 0;
  while (true) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) return total;
    total += static_cast<std::size_t>(got);
  }
}

// The real first page transmitted byte by byte through the host FOSSIL driver
// and flushed, as the kit does, on a local socket: raw (0) or telnet (1).
void BM_HostFossilSendPage(benchmark::State& state) {
  platform::host::WaitSet waits;
  const std::string page = bench::SimulatedFirstPage();
  const testing_support::SocketPair pair = testing_support::LocalPair(SOCK_STREAM);
  if (!pair.door.IsOpen()) {
    state.SkipWithError("no socket pair");
    return;
  }
  const std::string setting = (state.range(0) != 0 ? "socket:" : "raw:") + std::to_string(pair.door.Fd());
  platform::host::LineSettings settings;
  settings.ports[0] = platform::host::LineSetting{setting, "DOOR_COM1", nullptr, {}};
  std::unique_ptr<platform::host::HostFossil> fossil = platform::host::HostFossil::WithSettings(settings, waits);
  if (fossil->Initialise(0) != platform::kFossilSignature) {
    state.SkipWithError("the driver did not open the line");
  } else {
    Drain(pair.peer.Fd());
    std::size_t wire_bytes = 0;
    for (auto _ : state) {
      for (const char byte : page) fossil->Transmit(0, static_cast<std::uint8_t>(byte));
      fossil->FlushAll();
      wire_bytes = Drain(pair.peer.Fd());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
  }
  // The driver lets go of the line before the pair closes.
  fossil.reset();
}
BENCHMARK(BM_HostFossilSendPage)->Arg(0)->Arg(1)->ArgName("telnet");

// The redraw after the status line's two clocks changed: what a waiting door
// sends to the sysop's terminal once a second.
void BM_RedrawChangedClocks(benchmark::State& state) {
  platform::Console console;
  for (int row = 1; row <= 24; ++row) {
    console.SetAttribute(static_cast<std::uint8_t>(1 + row % 15));
    console.PlaceCursor(1, static_cast<std::uint8_t>(row));
    console.Write(std::string(79, static_cast<char>('A' + row % 26)));
  }
  platform::host::ScreenDrawer drawer;
  const platform::host::TerminalSize size{80, 25};
  benchmark::DoNotOptimize(drawer.Redraw(console, size));
  auto& cells = console.ScreenMemory();
  std::size_t bytes = 0;
  int second = 0;
  for (auto _ : state) {
    ++second;
    const std::string clocks = std::to_string(second / 60 % 10) + ":" + std::to_string(second % 60 / 10) +
                               std::to_string(second % 10);
    for (std::size_t i = 0; i < clocks.size(); ++i) {
      cells[((24 * 80) + 64 + i) * 2] = static_cast<std::uint8_t>(clocks[i]);
      cells[((24 * 80) + 73 + i) * 2] = static_cast<std::uint8_t>(clocks[i]);
    }
    const std::string out = drawer.Redraw(console, size);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RedrawChangedClocks);

// A whole new screen in 16 colours, as after a clear and a full page.
void BM_RedrawWholeScreen(benchmark::State& state) {
  platform::Console console;
  platform::host::ScreenDrawer drawer;
  const platform::host::TerminalSize size{80, 25};
  auto& cells = console.ScreenMemory();
  std::size_t bytes = 0;
  std::uint8_t round = 0;
  for (auto _ : state) {
    ++round;
    for (std::size_t cell = 0; cell < 80 * 25; ++cell) {
      cells[cell * 2] = static_cast<std::uint8_t>(0x20 + (cell + round) % 0xDF);
      cells[cell * 2 + 1] = static_cast<std::uint8_t>((cell / 8 + round) % 0x80);
    }
    const std::string out = drawer.Redraw(console, size);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RedrawWholeScreen);

}  // namespace

BENCHMARK_MAIN();
