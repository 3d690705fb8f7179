// Opening a BBS's own store and taking its first call, as the list does before
// its first page: Talisman's database of 100,000 calls, and the file stores.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bbs/magicka_store.h"
#include "bbs/mystic_store.h"
#include "bbs/store.h"
#include "bbs/talisman_store.h"
#include "bbs/wwiv_store.h"
#include "bench/bench_support.h"
#include "tools/sample_magicka.h"
#include "tools/sample_mystic.h"
#include "tools/sample_wwiv.h"
#include "tools/store_records.h"

namespace {

// 2026-12-25 12:00 UTC.
constexpr std::int64_t kNow = 1798200000;

// Each timed pass opens a fresh store, drains it until NextCall yields nothing and destroys it, so
// opening, reading and teardown all count. The root must be filled beforehand, since nothing here
// writes to it.
void OpenAndList(benchmark::State& state, const std::string& root,
                 std::unique_ptr<bbs::Store> (*open)(const bbs::StoreContext&)) {
  std::int64_t calls = 0;
  for (auto _ : state) {
    bbs::StoreContext context;
    context.root = root;
    context.now = kNow;
    context.note = [](std::string) {};
    auto store = open(context);
    while (auto call = store->NextCall()) {
      benchmark::DoNotOptimize(call);
      ++calls;
    }
  }
  // The total spans all passes, so dividing by the iterations gives the calls listed per open.
  state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

// 100,000 calls over a month by 500 users; today's are the last `today` rows,
// by 30 of them.
void BM_TalismanStore(benchmark::State& state) {
  bench::TempDir dir;
  const auto today = static_cast<int>(state.range(0));
  tools::WriteBytes(dir.Path() / "talisman.ini", tools::TalismanIni("Bench", "Sysop"));
  sqlite3* users = tools::CreateTalismanUsers(dir.Path() / "data" / "users.sqlite3");
  // One transaction around the inserts spares SQLite a commit for each row.
  tools::Exec(users, "BEGIN");
  for (int user = 0; user < 500; ++user) {
    tools::AddTalismanUser(users, "user" + std::to_string(user), "Real Name", "Somewhere", "u@example.net");
  }
  tools::Exec(users, "COMMIT");
  sqlite3_close(users);
  sqlite3* calls = tools::CreateTalismanCallLog(dir.Path() / "data" / "call_log.sqlite3");
  tools::Exec(calls, "BEGIN");
  constexpr int kCalls = 100000;
  for (int i = 0; i < kCalls; ++i) {
    const bool is_today = i >= kCalls - today;
    // Rows rise in time. With 30 today, i runs from 99970 to 99999 and lands 20030 to 20001
    // seconds before kNow; the 40000-second span stays within kNow's UTC day. Older rows start 30
    // days back, 20 seconds apart, and end nearly seven days before kNow.
    const std::int64_t on = is_today ? kNow - 40000 + i % 40000 : kNow - 86400 * 30 + i * 20;
    tools::AddTalismanCall(calls, "user" + std::to_string(is_today ? i % 30 : i % 500), 1 + i % 8, on, on + 60);
  }
  tools::Exec(calls, "COMMIT");
  sqlite3_close(calls);
  OpenAndList(state, dir.Path().string(), bbs::OpenTalismanStore);
}
// Both runs hold 100,000 rows, so their difference shows what today's share costs.
BENCHMARK(BM_TalismanStore)->Arg(30)->Arg(1000)->ArgName("today")->Unit(benchmark::kMillisecond);

// Writer and opener are template arguments, so each pairing is its own benchmark function. The
// sample is written for the same kNow the store is opened with; WWIV's reader, for one, drops
// lines not dated that day.
template <void (*Write)(const std::filesystem::path&, std::int64_t),
          std::unique_ptr<bbs::Store> (*Open)(const bbs::StoreContext&)>
void BM_FileStore(benchmark::State& state) {
  bench::TempDir dir;
  Write(dir.Path(), kNow);
  OpenAndList(state, dir.Path().string(), Open);
}
BENCHMARK(BM_FileStore<tools::WriteMysticSample, bbs::OpenMysticStore>)->Name("BM_MysticStore")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStore<tools::WriteWwivSample, bbs::OpenWwivStore>)->Name("BM_WwivStore")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStore<tools::WriteMagickaSample, bbs::OpenMagickaStore>)->Name("BM_MagickaStore")->Unit(benchmark::kMillisecond);

}  // namespace
