// `vtu-pc advise`: the whole table, 6 Monitor Types and 36 Advanced
// combinations with every extended mode they offer, on the card with 2 MB
// and the narrowest and widest monitors.
#include <benchmark/benchmark.h>

#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/cli/advise.h"

namespace {

void advise_table(benchmark::State& state, emu::MonitorKind monitor) {
  emu::Straps straps;
  straps.monitor = monitor;
  harness::TestPc pc(straps);
  pc.machine().trace().record(false);
  size_t modes = 0;
  for (auto _ : state) {
    host::Advice advice = host::advise(pc.machine());
    modes = 0;
    for (const auto& c : advice.choices) modes += c.modes.size();
    benchmark::DoNotOptimize(advice.recommended);
  }
  state.counters["modes"] = static_cast<double>(modes);
}

// The copy of the machine in a temporary folder, as `vtu-pc advise` makes it.
void advise_on_copy(benchmark::State& state) {
  harness::TestPc pc;
  pc.machine().trace().record(false);
  for (auto _ : state) {
    host::Advice advice;
    std::string error;
    if (!host::advise_on_copy(pc.machine(), &advice, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(advice.recommended);
  }
}

BENCHMARK_CAPTURE(advise_table, vga, emu::MonitorKind::kVga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(advise_table, multisync, emu::MonitorKind::kMultisync)->Unit(benchmark::kMillisecond);
BENCHMARK(advise_on_copy)->Unit(benchmark::kMillisecond);

}  // namespace
