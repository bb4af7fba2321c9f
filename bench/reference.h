// A figure beside its reference, measured in the same run: either the
// reference timed first (the best of a few rounds) and the figure's loop as
// it runs (run_against), or the two in turn in every iteration (run_pair);
// the benchmark reports the reference and the ratio as counters.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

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

/// This thread's CPU time in seconds, so that other work on a shared machine
/// does not count against either side of a pair.
inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

/// Each iteration runs `figure`, then `reference`, each timed in this
/// thread's CPU time, so the two see the same machine; reports both (as
/// `figure_ms` and `reference_ms`) and the figure over the reference as
/// `ratio` (2.0: twice as long).
template <typename F, typename R>
void run_pair(benchmark::State& state, const char* figure_ms, F&& figure, const char* reference_ms, R&& reference) {
  double figure_s = 0, reference_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    figure();
    const double t1 = thread_seconds();
    reference();
    const double t2 = thread_seconds();
    figure_s += t1 - t0;
    reference_s += t2 - t1;
  }
  state.counters[figure_ms] = 1e3 * figure_s / double(state.iterations());
  state.counters[reference_ms] = 1e3 * reference_s / double(state.iterations());
  state.counters["ratio"] = reference_s > 0 ? figure_s / reference_s : 0;
}

/// memset of `bytes`, the least a drawing of as many bytes can cost.
inline void memset_of(std::vector<uint8_t>& bytes, int value) {
  std::memset(bytes.data(), value, bytes.size());
  benchmark::DoNotOptimize(bytes.data());
  benchmark::ClobberMemory();
}

/// memcpy of `from` into `to` (of the same size).
inline void memcpy_of(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
  std::memcpy(to.data(), from.data(), to.size());
  benchmark::DoNotOptimize(to.data());
  benchmark::ClobberMemory();
}

}  // namespace bench
