// Pictures in the terminal beside the chafa command at the same size: the
// 117h colour screen as sixel at 1024x768, and a 1024x768 picture as
// symbols in 24-bit colour at 160x50 cells. chafa is timed as a user runs
// it (its whole run, on the frame's PNG file); the benchmarks report its
// time and bytes and our ratios to them, and are skipped without chafa.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "harness/testing/test_pc.h"
#include "host/outputs/png.h"
#include "host/outputs/snapshots.h"
#include "host/term/images.h"
#include "host/term/renderer.h"
#include "host/term/symbols.h"
#include "host/term/testing/test_frames.h"
#include "patterns/color_tests.h"
#include "reference.h"
#include "shown_screen.h"
#include "test_support/helpers.h"

namespace {

namespace fs = std::filesystem;

// The chafa on the PATH, or empty.
std::string chafa_path() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(from, to - from)) / "chafa";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  return {};
}

struct ChafaRun {
  double ms = 0;     // the shortest of a few whole runs, wall clock
  size_t bytes = 0;  // what it printed
};

// chafa with `args` on the PNG of `frame`, best of five runs.
ChafaRun run_chafa(const std::string& chafa, const emu::Frame& frame, std::vector<std::string> args) {
  const test_support::TempDir temp;
  const fs::path png = temp.path() / "frame.png", out = temp.path() / "out";
  std::string error;
  host::write_output_file(png, host::encode_png(frame), &error);
  args.insert(args.begin(), chafa);
  args.push_back(png.string());
  ChafaRun run;
  run.ms = bench::best_ms(
      [&] {
        const pid_t pid = test_support::spawn(args, {}, test_support::Redirect{out.string()});
        if (pid > 0) test_support::wait_for(pid);
      },
      5);
  std::error_code ec;
  run.bytes = static_cast<size_t>(fs::file_size(out, ec));
  return run;
}

void report(benchmark::State& state, const ChafaRun& chafa, size_t bytes, double ms_per_iteration) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["chafa_ms"] = chafa.ms;
  state.counters["chafa_bytes"] = static_cast<double>(chafa.bytes);
  if (chafa.ms > 0) state.counters["x_chafa_time"] = ms_per_iteration / chafa.ms;
  if (chafa.bytes > 0) state.counters["x_chafa_bytes"] = static_cast<double>(bytes) / static_cast<double>(chafa.bytes);
}

emu::Frame shown(uint16_t mode, void (*screen)()) {
  harness::TestPc pc;
  bench::show_screen(pc, mode, screen);
  return pc.machine().render();
}

// The colour a sixel palette entry shows: each channel in whole per cent.
int shown_channel(uint8_t v) {
  const int percent = (v * 100 + 127) / 255;
  return (percent * 255 + 50) / 100;
}

void BM_Sixel117hVsChafa(benchmark::State& state) {
  const std::string chafa = chafa_path();
  if (chafa.empty()) {
    state.SkipWithError("chafa is not installed (apt-get install chafa)");
    return;
  }
  const emu::Frame frame = shown(0x117, vtu::color_test_117h);
  // 128x96 cells of chafa's 8x8 pixels when no terminal tells it the size.
  const ChafaRun reference = run_chafa(chafa, frame, {"-f", "sixels", "-s", "128x96", "--stretch"});
  size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string sixel = host::term::sixel_image(host::term::resample(frame, 1024, 768));
    bytes = sixel.size();
    benchmark::DoNotOptimize(sixel.data());
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  report(state, reference, bytes, took.count() / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
  // The mean difference a channel between the frame and the sixel, as shown.
  const host::term::IndexedImage img = host::term::resample(frame, 1024, 768);
  double sum = 0;
  for (size_t i = 0; i < img.index.size(); ++i) {
    const emu::Rgb& c = img.palette[img.index[i]];
    const uint8_t* p = &frame.rgb[i * 3];
    sum +=
        std::abs(shown_channel(c.r) - p[0]) + std::abs(shown_channel(c.g) - p[1]) + std::abs(shown_channel(c.b) - p[2]);
  }
  state.counters["mean_error"] = sum / (3.0 * static_cast<double>(img.index.size()));
}
BENCHMARK(BM_Sixel117hVsChafa)->Unit(benchmark::kMillisecond);

host::term::Caps truecolour_symbols() {
  host::term::Caps caps;
  caps.truecolour = true;
  caps.graphics = host::term::Graphics::kSymbols;
  caps.graphics_known = true;
  return caps;
}

// The picture of the terminal benchmarks: ramps under a checkerboard.
emu::Frame big_picture(int shift) {
  return host::term::picture_frame(0x105, 1024, 768, [shift](int x, int y) {
    return emu::Rgb{static_cast<uint8_t>((x + shift) / 4), static_cast<uint8_t>(y / 3),
                    static_cast<uint8_t>(((x / 64 + y / 48) & 1) ? 255 : 0)};
  });
}

// The 1024x768 pictures: the 104h, 105h, 116h and 117h colour screens and
// the ramps under a checkerboard, each shown whole on a terminal of 160x50
// cells (128x48 of them: the picture lies on its 8x16 character grid), and
// chafa making the same
// cells from the same symbols in 24-bit colour.
emu::Frame symbols_picture(int which) {
  switch (which) {
    case 0: return shown(0x104, vtu::color_test_104h);
    case 1: return shown(0x105, vtu::color_test_105h);
    case 2: return shown(0x116, vtu::color_test_116h);
    case 3: return shown(0x117, vtu::color_test_117h);
    default: return big_picture(0);
  }
}

void BM_Symbols1024x768At160x50VsChafa(benchmark::State& state) {
  const std::string chafa = chafa_path();
  if (chafa.empty()) {
    state.SkipWithError("chafa is not installed (apt-get install chafa)");
    return;
  }
  host::term::SymbolCanvas::set_threads(1);
  const emu::Frame picture = symbols_picture(static_cast<int>(state.range(0)));
  host::term::Renderer r(truecolour_symbols(), [](const emu::Frame&) { return std::string(); });
  r.set_notice_time({});
  r.resize(160, 50);
  std::string out;
  r.show(picture, host::term::Renderer::Clock::now());
  r.flush(out);
  const ChafaRun reference =
      run_chafa(chafa, picture,
                {"-f", "symbols", "-c", "full", "-s", "128x48", "--stretch", "--symbols",
                 "space+block+half+quad-stipple", "--dither", "none", "-p", "off", "--threads", "1"});
  size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The picture converted again and sent whole, as chafa sends it.
    out.clear();
    r.invalidate();
    r.flush(out);
    bytes = out.size();
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  report(state, reference, bytes, took.count() / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_Symbols1024x768At160x50VsChafa)->DenseRange(0, 4)->ArgName("picture")->Unit(benchmark::kMillisecond);

}  // namespace
