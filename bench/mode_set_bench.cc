// The video BIOS's mode set against a memset of the bytes it clears, and
// the picture of a mode against a plain pass that turns the same bytes into
// RGB through a palette; each pair in one run, the ratio as a counter.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/program_values.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "patterns/color_tests.h"
#include "shown_screen.h"

namespace {

// This thread's CPU time, so that other work on a shared machine does not
// count against either side of a pair.
double now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Each iteration runs `figure`, then `reference`, each timed in this
// thread's CPU time; reports both (as `figure_ms` and `reference_ms`) and
// the ratio of the figure to the reference.
template <typename F, typename R>
void run_pair(benchmark::State& state, const char* figure_ms, F&& figure, const char* reference_ms, R&& reference) {
  double figure_s = 0, reference_s = 0;
  for (auto _ : state) {
    const auto t0 = now();
    figure();
    const auto t1 = now();
    reference();
    const auto t2 = now();
    figure_s += t1 - t0;
    reference_s += t2 - t1;
  }
  state.counters[figure_ms] = 1e3 * figure_s / double(state.iterations());
  state.counters[reference_ms] = 1e3 * reference_s / double(state.iterations());
  state.counters["ratio"] = reference_s > 0 ? figure_s / reference_s : 0;
}

// Mode 107h (1280x1024, 256 colours) clears 1280 x 1024 bytes.
constexpr size_t kBytes107h = 1280u * 1024u;

void BM_ModeSet107hAgainstMemset(benchmark::State& state) {
  harness::TestPc pc;
  pc.machine().trace().record(false);
  std::vector<uint8_t> flat(kBytes107h, 1);
  run_pair(state, "bios_ms", [&] { pc.machine().bios().set_mode(0x107); }, "memset_ms", [&] {
    std::memset(flat.data(), int(state.iterations() & 0x7F), flat.size());
    benchmark::DoNotOptimize(flat.data());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_ModeSet107hAgainstMemset)->Unit(benchmark::kMillisecond);

// A machine showing mode `mode` with its colour test drawn.
void show(harness::TestPc& pc, uint16_t mode, void (*screen)()) { bench::show_screen(pc, mode, screen); }

// The least a picture can cost: every byte of the frame's memory once
// through a 256-entry table into three bytes of RGB.
void palette_pass(const std::vector<uint8_t>& memory, size_t pixels, size_t bytes_per_pixel,
                  std::vector<uint8_t>& rgb) {
  static uint8_t lut[256][3];
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* c = lut[memory[i * bytes_per_pixel]];
    rgb[i * 3] = c[0];
    rgb[i * 3 + 1] = c[1];
    rgb[i * 3 + 2] = c[2];
  }
}

void render_against_pass(benchmark::State& state, uint16_t mode, void (*screen)(), size_t bytes_per_pixel) {
  harness::TestPc pc;
  show(pc, mode, screen);
  const emu::Frame first = pc.machine().render();
  const size_t pixels = size_t(first.width) * first.height;
  std::vector<uint8_t> rgb(pixels * 3);
  run_pair(
      state, "render_ms",
      [&] {
        emu::Frame frame = pc.machine().render();
        benchmark::DoNotOptimize(frame.rgb.data());
      },
      "pass_ms",
      [&] {
        palette_pass(pc.machine().vga().vram(), pixels, bytes_per_pixel, rgb);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
      });
}

void BM_Render107hAgainstPalettePass(benchmark::State& s) { render_against_pass(s, 0x107, vtu::color_test_107h, 1); }
void BM_Render117hAgainstPalettePass(benchmark::State& s) { render_against_pass(s, 0x117, vtu::color_test_117h, 2); }
BENCHMARK(BM_Render107hAgainstPalettePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render117hAgainstPalettePass)->Unit(benchmark::kMillisecond);

}  // namespace
