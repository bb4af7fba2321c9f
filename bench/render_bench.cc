// The picture of each mode's colour test against a memcpy of the frame's
// RGB bytes, the two in turn in every iteration (`ratio`, at most 4): held
// (nothing changed since the last render: the picture is given again) and
// rewritten (every page of video memory counts as written, so every line is
// drawn again).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "emu/machine.h"
#include "emu/q5820.h"
#include "harness/testing/test_pc.h"
#include "patterns/color_tests.h"
#include "reference.h"
#include "shown_screen.h"

namespace {

void render_against_memcpy(benchmark::State& state, uint16_t mode, void (*screen)(), bool rewritten) {
  harness::TestPc pc;
  bench::show_screen(pc, mode, screen);
  emu::Machine& m = pc.machine();
  const emu::Frame first = m.render();
  const std::vector<uint8_t> from(first.rgb.size(), 3);
  std::vector<uint8_t> to(first.rgb.size());
  bench::run_pair(
      state, "render_ms",
      [&] {
        if (rewritten) m.vga().vram();  // handed out for writing: all of it counts as written
        emu::Frame frame = m.render();
        benchmark::DoNotOptimize(frame.rgb.data());
      },
      "memcpy_ms", [&] { bench::memcpy_of(to, from); });
  state.counters["rgb_bytes"] = double(first.rgb.size());
}

struct Shown {
  uint16_t mode;
  void (*screen)();
};

void BM_RenderHeld(benchmark::State& state, Shown s) { render_against_memcpy(state, s.mode, s.screen, false); }
void BM_RenderRewritten(benchmark::State& state, Shown s) { render_against_memcpy(state, s.mode, s.screen, true); }

#define VTU_RENDER_BENCH(name, mode, screen)                                                  \
  BENCHMARK_CAPTURE(BM_RenderHeld, name, Shown{mode, screen})->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_RenderRewritten, name, Shown{mode, screen})->Unit(benchmark::kMillisecond)

VTU_RENDER_BENCH(101h, 0x101, vtu::color_test_101h);
VTU_RENDER_BENCH(103h, 0x103, vtu::color_test_103h);
VTU_RENDER_BENCH(105h, 0x105, vtu::color_test_105h);
VTU_RENDER_BENCH(107h, 0x107, vtu::color_test_107h);
VTU_RENDER_BENCH(112h, 0x112, vtu::color_test_112h);
VTU_RENDER_BENCH(117h, 0x117, vtu::color_test_117h);
VTU_RENDER_BENCH(12h, 0x12, vtu::color_test_12h);
VTU_RENDER_BENCH(03h, 0x03, vtu::color_test_03h);

}  // namespace
