// A figure beside its reference, measured in the same run: the reference is
// timed first (the best of a few rounds), the figure's loop is timed as it
// runs, and the benchmark reports the reference and the ratio as counters.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

/// The shortest of `rounds` runs of `f`, in milliseconds.
template <typename F>
double best_ms(F&& f, int rounds = 15) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

/// Runs the benchmark loop over `f` and reports "ref_ms" and "x_ref", the
/// time of one iteration over the reference (2.0: twice as long).
template <typename F>
void run_against(benchmark::State& state, double reference_ms, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) f();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  state.counters["ref_ms"] = reference_ms;
  if (state.iterations() > 0 && reference_ms > 0)
    state.counters["x_ref"] = took.count() / static_cast<double>(state.iterations()) / reference_ms;
}

}  // namespace bench
