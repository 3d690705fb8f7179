// The sysop's list choices over a very busy day: what they add before the first row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bbs/call.h"
#include "bbs/list_choices.h"

namespace {

// `count` calls by 2,000 callers in turn, the sysop every 50th call.
std::vector<bbs::Call> BusyDay(int count) {
  std::vector<bbs::Call> calls(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    bbs::Call& call = calls[static_cast<std::size_t>(i)];
    const int caller = i % 50 == 0 ? -1 : i % 2000;
    call.Name = caller < 0 ? std::string("The Sysop") : "Caller Number " + std::to_string(caller);
    call.Handle = caller < 0 ? std::string("SYSOP") : "Handle" + std::to_string(caller);
    call.Node = static_cast<std::uint16_t>(1 + i % 12);
    call.Rate = 33600;
    call.LogOn = "12:34";
    call.LogOff = "12:45";
    call.Times = i;
    call.Location = "Somewhere Far Away, Earth";
  }
  return calls;
}

void BM_ChooseRows(benchmark::State& state) {
  const std::vector<bbs::Call> calls = BusyDay(100'000);
  bbs::ListChoices choices;
  choices.hide_sysop = true;
  choices.hidden_names = {"Caller Number 7", "handle8"};
  choices.collapse = state.range(0) != 0;
  choices.max_rows = 50;
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = bbs::ChooseRows(calls, "the sysop", choices).size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ChooseRows)->ArgName("collapse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
