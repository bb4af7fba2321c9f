// --capture: keeping a frame at a wait (deflated) and encoding the run's
// frames as lossless animated WebP at its end, for colour bars at 1024x768.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "emu/frame.h"
#include "host/outputs/capture.h"

namespace {

emu::Frame bars(int width, int height, int shift) {
  emu::Frame f;
  f.text = false;
  f.width = width;
  f.height = height;
  f.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &f.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // x * 16 / width cuts the row into 16 bars: at width 1024 each is 64 pixels wide, so x = 64
      // with shift 0 gives 1, blue. Only the low three bits pick the colour, so the bars repeat
      // after 8 and shift 8 draws the same picture as shift 0.
      const int bar = (x * 16 / width + shift) % 16;
      p[0] = static_cast<uint8_t>(bar & 4 ? 0xAA : 0);
      p[1] = static_cast<uint8_t>(bar & 2 ? 0xAA : 0);
      p[2] = static_cast<uint8_t>(bar & 1 ? 0xAA : 0);
    }
  return f;
}

void keep_frame(benchmark::State& state) {
  const emu::Frame f = bars(1024, 768, 0);
  host::CaptureRecorder recorder(emu::ClockMode::kVirtual, 250);
  uint64_t readings = 0;
  // One recorder takes the same frame in every iteration; the count rises by 4 before each call,
  // so no two waits share a reading.
  for (auto _ : state) recorder.wait_begins(f, false, readings += 4);
}

void encode_run(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  std::vector<emu::Frame> run;
  for (int i = 0; i < frames; ++i) run.push_back(bars(1024, 768, i));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vtu-capture-bench-" + std::to_string(::getpid()) + ".webp");
  for (auto _ : state) {
    // A new recorder is filled inside the timed loop, so the figure covers keeping the frames as
    // well as encoding them.
    host::CaptureRecorder recorder(emu::ClockMode::kVirtual, 250);
    uint64_t readings = 0;
    for (const emu::Frame& f : run) recorder.wait_begins(f, false, readings += 4);
    int status = 0;
    std::string error;
    if (!recorder.finish(file, readings + 4, &status, &error)) state.SkipWithError(error.c_str());
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(keep_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(encode_run)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
