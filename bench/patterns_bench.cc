// The test patterns drawn through the emulated 64 KB window, beside plain
// loops that store the same bytes into a flat array: each pattern reports
// the flat loop's time (ref_ms) and its own over it (x_ref), at most about
// two for the linear modes.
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
constexpr vtu::HueRampLayout kRamp1024565{1024, 768, 32, 32};
constexpr vtu::PlaneBarLayout kBars1280{80, 968, 0, 160, 160};

constexpr int64_t kGridBytes = 16LL * 60 * 1280;
constexpr int64_t kRampBytes = 768LL * 1024 * 2;
constexpr int64_t kBarBytes = (968LL - 80) * 160;

// The flat loops: the same bytes into a plain array.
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

void flat_hue_ramp(std::vector<uint8_t>& memory) {
  uint32_t at = 0;
  for (int row = 0; row < 768; ++row) {
    int r = 31, g = 0, b = 0;
    at += 2;
    for (int count = 0; count < 1024; ++count) {
      memory[at++] = static_cast<uint8_t>(b + ((g & 7) << 5));
      memory[at++] = static_cast<uint8_t>((r << 3) + ((g & 0x38) >> 3));
      if (r == 31 && g < 63 && b == 0) ++g;
      else if (r > 0 && g == 63 && b == 0) --r;
      else if (r == 0 && g == 63 && b < 31) ++b;
      else if (r == 0 && g > 0 && b == 31) --g;
      else if (r < 31 && g == 0 && b == 31) ++r;
      else if (r == 31 && g == 0 && b > 0) --b;
    }
  }
  benchmark::DoNotOptimize(memory.data());
  benchmark::ClobberMemory();
}

void flat_plane_bars(std::vector<uint8_t>& planes) {
  for (int y = 80; y < 968; ++y) {
    for (int x = 0; x < 160; x += 10) {
      const int colour = x / 10;
      for (int k = 0; k < 10; ++k) {
        const uint32_t address = static_cast<uint32_t>(y * 160 + x + k);
        for (int plane = 0; plane < 4; ++plane) {
          if (colour & (1 << plane)) planes[plane * (256 << 10) + address] = 0xFF;
        }
      }
    }
  }
  benchmark::DoNotOptimize(planes.data());
  benchmark::ClobberMemory();
}

// A pattern the program draws on a machine in `mode`, against `flat`
// writing the same bytes into `memory_bytes` of plain memory.
void draw_against_flat(benchmark::State& state, uint16_t mode, void (*draw)(),
                       void (*flat)(std::vector<uint8_t>&), size_t memory_bytes, int64_t bytes) {
  std::vector<uint8_t> memory(memory_bytes);
  const double flat_ms = bench::best_ms([&] { flat(memory); });
  BoundPc pc(mode);
  bench::run_against(state, flat_ms, draw);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The flat writing alone.
void flat_alone(benchmark::State& state, void (*flat)(std::vector<uint8_t>&), size_t memory_bytes, int64_t bytes) {
  std::vector<uint8_t> memory(memory_bytes);
  for (auto _ : state) flat(memory);
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ColorGrid1280(benchmark::State& state) {
  draw_against_flat(state, 0x107, [] { vtu::draw_color_grid(kGrid1280); }, flat_color_grid, 2 << 20, kGridBytes);
}
BENCHMARK(BM_ColorGrid1280)->Unit(benchmark::kMillisecond);

void BM_FlatColorGrid1280(benchmark::State& state) { flat_alone(state, flat_color_grid, 2 << 20, kGridBytes); }
BENCHMARK(BM_FlatColorGrid1280)->Unit(benchmark::kMillisecond);

void BM_HueRamp1024x768x565(benchmark::State& state) {
  draw_against_flat(state, 0x117, [] { vtu::draw_hue_ramp(kRamp1024565); }, flat_hue_ramp, 2 << 20, kRampBytes);
}
BENCHMARK(BM_HueRamp1024x768x565)->Unit(benchmark::kMillisecond);

void BM_FlatHueRamp1024x768x565(benchmark::State& state) { flat_alone(state, flat_hue_ramp, 2 << 20, kRampBytes); }
BENCHMARK(BM_FlatHueRamp1024x768x565)->Unit(benchmark::kMillisecond);

void BM_PlaneBars1280(benchmark::State& state) {
  draw_against_flat(state, 0x106, [] { vtu::draw_plane_bars(kBars1280); }, flat_plane_bars, 4 * (256 << 10),
                    kBarBytes);
}
BENCHMARK(BM_PlaneBars1280)->Unit(benchmark::kMillisecond);

void BM_FlatPlaneBars1280(benchmark::State& state) { flat_alone(state, flat_plane_bars, 4 * (256 << 10), kBarBytes); }
BENCHMARK(BM_FlatPlaneBars1280)->Unit(benchmark::kMillisecond);

}  // namespace
