// Rendering what the emulated monitor shows, and encoding it as PNG: the
// cost of one snapshot, per mode family.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/program_values.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/outputs/png.h"
#include "patterns/color_tests.h"
#include "shown_screen.h"

namespace {

// A machine showing mode `mode` with its colour test drawn.
class ShownPc {
 public:
  // The screen is drawn once, here, before machine() can hand the machine out, so the loops below
  // do not pay for the mode set or the drawing.
  ShownPc(uint16_t mode, void (*screen)()) { bench::show_screen(pc_, mode, screen); }
  emu::Machine& machine() { return pc_.machine(); }

 private:
  harness::TestPc pc_;
};

void render(benchmark::State& state, uint16_t mode, void (*screen)()) {
  ShownPc pc(mode, screen);
  for (auto _ : state) {
    // Nothing is drawn between iterations, so each render after the first sees an unchanged
    // screen. DoNotOptimize takes the pixel pointer to keep the result from being discarded as
    // unused.
    emu::Frame frame = pc.machine().render();
    benchmark::DoNotOptimize(frame.rgb.data());
  }
}

// Renders once, ahead of the loop, so the time is that of encode_png alone, on the same frame in
// every iteration.
void encode(benchmark::State& state, uint16_t mode, void (*screen)()) {
  ShownPc pc(mode, screen);
  const emu::Frame frame = pc.machine().render();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string png = host::encode_png(frame);
    // Overwritten, not summed: the counter gives the size of one PNG however many iterations run.
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The modes differ in how they store a pixel: text (03h), four planes (12h), one byte (107h) and
// 16 bits (117h).
void BM_RenderText03h(benchmark::State& s) { render(s, 0x03, vtu::color_test_03h); }
void BM_RenderPlanar12h(benchmark::State& s) { render(s, 0x12, vtu::color_test_12h); }
void BM_RenderPacked107h(benchmark::State& s) { render(s, 0x107, vtu::color_test_107h); }
void BM_RenderDirect117h(benchmark::State& s) { render(s, 0x117, vtu::color_test_117h); }
void BM_EncodePngText03h(benchmark::State& s) { encode(s, 0x03, vtu::color_test_03h); }
void BM_EncodePngPacked107h(benchmark::State& s) { encode(s, 0x107, vtu::color_test_107h); }
void BM_EncodePngDirect117h(benchmark::State& s) { encode(s, 0x117, vtu::color_test_117h); }

}  // namespace

BENCHMARK(BM_RenderText03h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPlanar12h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPacked107h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDirect117h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngText03h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngPacked107h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngDirect117h)->Unit(benchmark::kMillisecond);
