// Micro-benchmarks of the kit and the application on the simulated platform:
// the output channel, one pass of the input loop and a whole door run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/entry.h"
#include "app/ra_records.h"
#include "bench/bench_support.h"
#include "kit/door_session.h"
#include "kit/input.h"
#include "kit/kit_startup.h"
#include "kit/output.h"
#include "kit/session.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"

namespace {

namespace fs = std::filesystem;

// A driver that takes every byte and keeps none, so that a long benchmark loop
// measures the kit and not the simulation's growing record of the line.
class SinkFossil : public platform::Fossil {
 public:
  std::uint16_t Transmit(std::uint16_t, std::uint8_t) override {
    ++sent_;
    return kCarrier;
  }
  std::uint8_t Receive(std::uint16_t) override { return 0; }
  std::uint16_t Status(std::uint16_t) override { return kCarrier; }
  std::uint16_t Initialise(std::uint16_t) override { return platform::kFossilSignature; }
  void Deinitialise(std::uint16_t) override {}
  void FlushOutput(std::uint16_t) override {}
  void PurgeInput(std::uint16_t) override {}
  platform::FossilInfo DriverInfo(std::uint16_t) override {
    platform::FossilInfo info;
    info.identification = "sink";
    return info;
  }
  std::int64_t Sent() const { return sent_; }

 private:
  static constexpr std::uint16_t kCarrier = 0x0008 | platform::kStatusCarrier;
  std::int64_t sent_ = 0;
};

// An open session on the simulations, its line a sink; rate 0 is a local session.
class SinkSession {
 public:
  explicit SinkSession(std::int32_t rate) {
    kit::DoorSession = {};
    platform::Services services = sim_.Services();
    services.fossil = &sink_;
    platform::Installed() = services;
    kit::KitStartup();
    kit::OpenSession(1, rate, "Bench Caller", "Bencher", 3600, kit::GraphicsMode::Ansi, 25);
  }
  ~SinkSession() { platform::Installed() = {}; }
  SinkSession(const SinkSession&) = delete;
  SinkSession& operator=(const SinkSession&) = delete;

  const SinkFossil& Line() const { return sink_; }

 private:
  platform::SimPlatform sim_;
  SinkFossil sink_;
};

// SendText of a full 255-character text: local screen only (0) or both sides (38400).
void BM_SendText255(benchmark::State& state) {
  SinkSession session(static_cast<std::int32_t>(state.range(0)));
  const platform::Text text(std::string(255, 'x'));
  for (auto _ : state) {
    kit::SendText(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 255);
  state.counters["line_bytes"] = benchmark::Counter(static_cast<double>(session.Line().Sent()),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SendText255)->Arg(0)->Arg(38400)->ArgName("rate");

// One pass of the input loop with no key waiting: clock, status clocks, carrier.
void BM_PollKeyPass(benchmark::State& state) {
  SinkSession session(38400);
  kit::DoorSession.ReleaseTimeSlices = false;  // the host would sleep here
  // Virtual time moves a step per clock reading: millions of passes must not use up the caller's time.
  kit::DoorSession.SecondsLeft = 1'000'000'000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kit::PollKey());
  }
}
BENCHMARK(BM_PollKeyPass);

// The whole door for a remote ANSI caller: drop file, files, ANSI check, every
// page of `callers` rows with its MORE prompt, the closing screen and the log,
// all in virtual time.
void BM_SimulatedDoorRun(benchmark::State& state) {
  const int callers = static_cast<int>(state.range(0));
  bench::TempDir dir;
  dir.Write("BBS/DORINFO1.DEF", bench::DropFile(38400));
  dir.Write("BBS/CONFIG.RA", bench::ConfigBytes());
  dir.Write("BBS/LASTCALL.BBS", bench::LastCallBytes(callers));
  const int prompts = callers / 12 + 1;
  std::int64_t line_bytes = 0;
  int failures = 0;
  for (auto _ : state) {
    dir.Write("RA.LOG", "");
    kit::DoorSession = {};
    app::State = app::AppState{};
    auto sim = std::make_unique<platform::SimPlatform>();
    platform::Installed() = sim->Services();
    fs::current_path(dir.Path());
    sim->process.arguments = {"BBS"};
    sim->fossil.ReceiveAt(10, "\x1b[5;1R");
    for (int i = 1; i <= prompts; ++i) sim->fossil.ReceiveAt(10'000LL * i, " ");
    int exit_code = -1;
    try {
      app::Main();
    } catch (const platform::ProcessEnded& ended) {
      exit_code = ended.exit_code;
    }
    if (exit_code != 0) ++failures;
    line_bytes += static_cast<std::int64_t>(sim->fossil.Sent().size());
    platform::Installed() = {};
  }
  if (failures != 0) state.SkipWithError("a door run did not end with exit code 0");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * callers);
  state.counters["line_bytes"] =
      benchmark::Counter(static_cast<double>(line_bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SimulatedDoorRun)->Arg(100)->ArgName("callers")->Unit(benchmark::kMillisecond);

}  // namespace

namespace bench {

std::string SimulatedFirstPage() {
  TempDir dir;
  dir.Write("BBS/DORINFO1.DEF", DropFile(38400));
  dir.Write("BBS/CONFIG.RA", ConfigBytes());
  dir.Write("BBS/LASTCALL.BBS", LastCallBytes(12));
  dir.Write("RA.LOG", "");
  kit::DoorSession = {};
  app::State = app::AppState{};
  platform::SimPlatform sim;
  platform::Installed() = sim.Services();
  fs::current_path(dir.Path());
  sim.process.arguments = {"BBS"};
  sim.fossil.ReceiveAt(10, "\x1b[5;1R");
  sim.fossil.ReceiveAt(10'000, " ");
  sim.fossil.ReceiveAt(20'000, " ");
  try {
    app::Main();
  } catch (const platform::ProcessEnded&) {
  }
  platform::Installed() = {};
  const std::string& sent = sim.fossil.Sent();
  const std::string_view page_end = "Callers So Far!";
  const std::size_t at = sent.find(page_end);
  return at == std::string::npos ? sent : sent.substr(0, at + page_end.size());
}

}  // namespace bench
