// The first page's calls from each kind's store: opening it and taking twelve
// calls, with a store of many calls, all of today or nearly all of days before.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ra_records.h"
#include "bbs/kinds.h"
#include "bbs/local_time.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/bbs_fixtures.h"

namespace {

using testing_support::FixtureCall;

constexpr int kPageRows = 12;

// `count` calls a minute apart, of which the last `today` fall on 2026-12-22.
std::vector<FixtureCall> ManyCalls(int count, int today) {
  const std::int64_t midnight = bbs::FromLocal({2026, 12, 22, 0, 0, 0});
  std::vector<FixtureCall> calls;
  calls.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int from_end = count - i;
    const std::int64_t at = from_end <= today ? midnight + 60 * (today - from_end)
                                              : midnight - 60 * static_cast<std::int64_t>(from_end - today);
    FixtureCall call;
    call.name = "Caller " + std::to_string(i % 5000);
    call.handle = "Handle " + std::to_string(i % 5000);
    call.node = static_cast<std::uint16_t>(1 + i % 12);
    call.location = "Somewhere";
    call.protocol = "Telnet";
    call.rate = 38400;
    call.log_on = bbs::ToLocal(at);
    call.log_off = bbs::ToLocal(at + 30);
    call.times = 1 + i / 5000;
    calls.push_back(call);
  }
  return calls;
}

void WriteRa(const testing_support::TempDir& dir, const std::string& root, const std::string&, const std::string&,
             const std::vector<FixtureCall>& calls) {
  const auto config = app::EncodeConfig({});
  dir.Write(root + "/CONFIG.RA", std::string(config.begin(), config.end()));
  std::string records;
  // LASTCALL.BBS holds at most the records its 16-bit index reaches.
  const std::size_t count = std::min<std::size_t>(calls.size(), 65535);
  for (std::size_t i = calls.size() - count; i < calls.size(); ++i) {
    app::LastCallRecord record;
    record.Node = static_cast<std::uint8_t>(calls[i].node);
    record.CallerName = calls[i].name;
    record.Baud = 38400;
    record.LogOn = testing_support::Clock(calls[i].log_on);
    const auto bytes = app::EncodeLastCall(record);
    records.append(bytes.begin(), bytes.end());
  }
  dir.Write(root + "/LASTCALL.BBS", records);
}

using Writer = void (*)(const testing_support::TempDir&, const std::string&, const std::string&, const std::string&,
                        const std::vector<FixtureCall>&);
constexpr struct {
  const char* kind;
  Writer write;
} kKinds[] = {{"ra", WriteRa},
              {"synchronet", testing_support::WriteSynchronet},
              {"enigma", testing_support::WriteEnigma}};

// Args: the kind (its index in kKinds), the calls in the store, how many of them are today's.
void BM_FirstPageOfCalls(benchmark::State& state) {
  const auto& kind = kKinds[state.range(0)];
  testing_support::TempDir dir;
  kind.write(dir, "root", "Board", "Sysop",
             ManyCalls(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
  bbs::StoreContext context;
  context.root = (dir.Path() / "root").string();
  context.now = bbs::FromLocal({2026, 12, 22, 23, 0, 0});
  platform::SimPlatform sim;  // the RemoteAccess store's DOS-style files
  platform::Installed() = sim.Services();
  int taken = 0;
  for (auto _ : state) {
    // The RemoteAccess store opens by DOS-style names from the current directory.
    std::filesystem::current_path(dir.Path());
    if (std::string_view(kind.kind) == "ra") context.root = "root";
    const auto store = bbs::FindKind(kind.kind)->Open(context);
    taken = 0;
    while (taken < kPageRows && store->NextCall()) ++taken;
    store->Close();
  }
  platform::Installed() = {};
  state.SetLabel(std::string(kind.kind) + (taken == kPageRows ? "" : " (short page)"));
}
BENCHMARK(BM_FirstPageOfCalls)
    ->ArgNames({"kind", "calls", "today"})
    ->Args({0, 12, 12})
    ->Args({0, 65535, 65535})
    ->Args({1, 100'000, 100})
    ->Args({1, 100'000, 100'000})
    ->Args({2, 100'000, 100})
    ->Args({2, 100'000, 100'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
