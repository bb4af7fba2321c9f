// Pictures: encoding a screen as PNG beside zlib at its default level on the
// raw rows of the same screen, and the size of a whole run's pictures
// beside what optipng -o2 makes of them (skipped without optipng).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/program_values.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/outputs/png.h"
#include "host/outputs/snapshots.h"
#include "patterns/color_tests.h"
#include "reference.h"
#include "shown_screen.h"
#include "test_support/helpers.h"

namespace {

namespace fs = std::filesystem;

// The machine lives only for this call, so the frame goes back by value and the caller times its
// encoding with no machine around.
emu::Frame shown(uint16_t mode, void (*screen)()) {
  harness::TestPc pc;
  bench::show_screen(pc, mode, screen);
  return pc.machine().render();
}

// What a PNG encoder with no cleverness does: the RGB rows, each behind a
// filter byte of 0, through zlib's default level.
size_t zlib_raw_rows(const emu::Frame& f) {
  const size_t stride = static_cast<size_t>(f.width) * 3;
  std::vector<uint8_t> raw;
  // The exact final size, so the rows are appended without reallocating: 1024x768 takes (3072 + 1)
  // * 768 = 2,360,064 bytes.
  raw.reserve((stride + 1) * f.height);
  for (int y = 0; y < f.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), f.rgb.begin() + y * stride, f.rgb.begin() + (y + 1) * stride);
  }
  // compressBound gives the worst case, so the output always has room. size goes into compress2 as
  // the capacity and comes back as the compressed length, which is what is returned.
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> out(size);
  // Level 6 is what zlib's default level stands for.
  compress2(out.data(), &size, raw.data(), raw.size(), 6);
  return size;
}

void encode_against_zlib(benchmark::State& state, uint16_t mode, void (*screen)()) {
  const emu::Frame frame = shown(mode, screen);
  size_t zlib_bytes = 0;
  // The reference is the best of best_ms's 15 rounds, building the raw rows included, while
  // run_against divides the mean time of an iteration by it.
  const double zlib = bench::best_ms([&] { zlib_bytes = zlib_raw_rows(frame); });
  size_t bytes = 0;
  bench::run_against(state, zlib, [&] {
    std::string png = host::encode_png(frame);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  });
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.counters["zlib_bytes"] = static_cast<double>(zlib_bytes);
}

void BM_EncodePngVsZlib117h(benchmark::State& s) { encode_against_zlib(s, 0x117, vtu::color_test_117h); }
void BM_EncodePngVsZlib112h(benchmark::State& s) { encode_against_zlib(s, 0x112, vtu::color_test_112h); }
void BM_EncodePngVsZlib107h(benchmark::State& s) { encode_against_zlib(s, 0x107, vtu::color_test_107h); }
BENCHMARK(BM_EncodePngVsZlib117h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngVsZlib112h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngVsZlib107h)->Unit(benchmark::kMillisecond);

uintmax_t png_bytes_in(const fs::path& dir) {
  uintmax_t total = 0;
  // Only .png files count, so a page or text dumps in the same folder do not add to the sum.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") total += e.file_size();
  return total;
}

// The 33 pictures of `M7,1,2,2,1 autotest 0`, in bytes, beside the same
// files after `optipng -o2`.
void BM_AutotestPicturesVsOptipng(benchmark::State& state) {
  // Checked before any work: the shell's `command -v` exits non-zero when the program is not
  // found.
  if (std::system("command -v optipng >/dev/null 2>&1") != 0) {
    state.SkipWithError("optipng is not installed (apt-get install optipng)");
    return;
  }
  const test_support::TempDir temp;
  const fs::path& dir = temp.path();
  uintmax_t ours = 0, optimised = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir / "shots");
    // fs::copy below throws on a file that already exists, so a further iteration needs this
    // folder gone. Removing a missing folder is no error.
    fs::remove_all(dir / "opt");
    state.ResumeTiming();
    harness::TestPc pc;
    pc.machine().trace().record(false);
    host::SnapshotWriter writer;
    std::string error;
    writer.open(dir / "shots", &error);
    pc.machine().on_wait = [&](emu::WaitKind) { writer.write(pc.machine().render()); };
    pc.run({"M7,1,2,2,1", "autotest", "0"});
    // The callback holds references to writer and pc, so it is taken off before the writer is
    // finished. finish() itself is still timed, and comes before the files are measured.
    pc.machine().on_wait = nullptr;
    writer.finish();
    state.PauseTiming();
    ours = png_bytes_in(dir / "shots");
    // optipng rewrites files in place, so it works on a copy and the pictures in "shots" stay as
    // written.
    fs::copy(dir / "shots", dir / "opt");
    // The quotes cover the folder only; the pattern stays outside them so that the shell expands
    // it.
    const std::string cmd = "optipng -quiet -o2 '" + (dir / "opt").string() + "'/*.png";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("optipng failed");
    optimised = png_bytes_in(dir / "opt");
    state.ResumeTiming();
  }
  state.counters["png_bytes"] = static_cast<double>(ours);
  state.counters["optipng_bytes"] = static_cast<double>(optimised);
  // Above 1 means our files are larger: 1.1 is a tenth more than optipng's. The test avoids
  // dividing by zero when no PNG was found.
  if (optimised > 0) state.counters["x_optipng"] = static_cast<double>(ours) / static_cast<double>(optimised);
}
BENCHMARK(BM_AutotestPicturesVsOptipng)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
