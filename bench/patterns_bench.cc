// The test patterns drawn through the emulated 64 KB window, each beside a
// memset of as many bytes of plain memory, the two in turn in every
// iteration: `ratio` is the pattern's time over memset's (at most 3 for the
// 1280x1024 grid). The flat byte loops that the patterns once were measured
// against are kept beside them, for the record of how far the runs go.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/program_values.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "patterns/primitives.h"
#include "reference.h"

namespace {

// A machine in `mode`, bound for direct calls, with the trace off so that
// the port writes of many iterations do not pile up.
class BoundPc {
 public:
  explicit BoundPc(uint16_t mode) {
    pc_.machine().trace().record(false);
    emu::bind(&pc_.machine());
    vtu::reset_program_values();
    vtu::run_options.test_kind = vtu::kTestAuto;  // the ramp's hold returns at once
    vtu::run_options.delay = 0;
    vtu::set_video_mode(static_cast<int16_t>(mode));
  }
  ~BoundPc() {
    emu::bind(nullptr);
    vtu::reset_program_values();
  }

 private:
  harness::TestPc pc_;
};

constexpr vtu::ColorGridLayout kGrid1280{30, 0, 1280, 1024, 16, 16, 80, 60};
constexpr vtu::ColorGridLayout kGrid640{30, 0, 640, 480, 16, 16, 40, 25};
constexpr vtu::HueRampLayout kRamp1024565{1024, 768, 32, 32};
constexpr vtu::HueRampLayout kRamp800x24{800, 600, 256, 0};
constexpr vtu::PlaneBarLayout kBars1280{80, 968, 0, 160, 160};

// The bytes each pattern stores into video memory (the planar bars: the
// four planes of the bytes it covers).
constexpr size_t kGrid1280Bytes = 16u * 60 * 1280;
constexpr size_t kGrid640Bytes = 16u * 25 * 640;
constexpr size_t kRamp1024565Bytes = 768u * (2 + 1024 * 2);
constexpr size_t kRamp800x24Bytes = 600u * 800 * 3;
constexpr size_t kBar1280Bytes = (968u - 80) * 160 * 4;

// A pattern the program draws on a machine in `mode`, in turn with a memset
// of `bytes`.
void draw_against_memset(benchmark::State& state, uint16_t mode, void (*draw)(), size_t bytes) {
  std::vector<uint8_t> memory(bytes, 1);
  BoundPc pc(mode);
  bench::run_pair(state, "draw_ms", draw, "memset_ms",
                  [&] { bench::memset_of(memory, int(state.iterations() & 0x7F)); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ColorGrid1280AgainstMemset(benchmark::State& state) {
  draw_against_memset(
      state, 0x107, [] { vtu::draw_color_grid(kGrid1280); }, kGrid1280Bytes);
}
BENCHMARK(BM_ColorGrid1280AgainstMemset)->Unit(benchmark::kMillisecond);

void BM_ColorGrid640AgainstMemset(benchmark::State& state) {
  draw_against_memset(
      state, 0x101, [] { vtu::draw_color_grid(kGrid640); }, kGrid640Bytes);
}
BENCHMARK(BM_ColorGrid640AgainstMemset)->Unit(benchmark::kMillisecond);

void BM_HueRamp1024x768x565AgainstMemset(benchmark::State& state) {
  draw_against_memset(
      state, 0x117, [] { vtu::draw_hue_ramp(kRamp1024565); }, kRamp1024565Bytes);
}
BENCHMARK(BM_HueRamp1024x768x565AgainstMemset)->Unit(benchmark::kMillisecond);

void BM_HueRamp800x600x24AgainstMemset(benchmark::State& state) {
  draw_against_memset(
      state, 0x115, [] { vtu::draw_hue_ramp(kRamp800x24); }, kRamp800x24Bytes);
}
BENCHMARK(BM_HueRamp800x600x24AgainstMemset)->Unit(benchmark::kMillisecond);

void BM_PlaneBars1280AgainstMemset(benchmark::State& state) {
  draw_against_memset(
      state, 0x106, [] { vtu::draw_plane_bars(kBars1280); }, kBar1280Bytes);
}
BENCHMARK(BM_PlaneBars1280AgainstMemset)->Unit(benchmark::kMillisecond);

// The flat loops: the same bytes into a plain array, a byte at a time.
void flat_color_grid(std::vector<uint8_t>& memory) {
  uint32_t at = 30 * 1280;
  for (int band = 0; band < 16; ++band) {
    for (int line = 0; line < 60; ++line) {
      for (int block = 0; block < 16; ++block) {
        for (int k = 0; k < 80; ++k) memory[at++] = static_cast<uint8_t>(band * 16 + block);
      }
    }
  }
  benchmark::DoNotOptimize(memory.data());
  benchmark::ClobberMemory();
}

void BM_FlatColorGrid1280(benchmark::State& state) {
  std::vector<uint8_t> memory(2 << 20);
  for (auto _ : state) flat_color_grid(memory);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGrid1280Bytes));
}
BENCHMARK(BM_FlatColorGrid1280)->Unit(benchmark::kMillisecond);

}  // namespace
