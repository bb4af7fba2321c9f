// The terminal display's costs: bytes a key press sends against a full
// repaint (target: at most 5%), a 1024x768 picture as symbols at 160x50
// cells (target: under 20 ms on one core), the monitor's timing notice
// coming and going over it, and a held screen (target: 0 bytes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/term/renderer.h"
#include "host/term/symbols.h"
#include "host/term/testing/test_frames.h"

namespace {

using host::term::Caps;
using host::term::Graphics;
using host::term::Renderer;

Caps truecolour() {
  Caps caps;
  caps.truecolour = true;
  caps.graphics = Graphics::kSymbols;
  caps.graphics_known = true;
  return caps;
}

std::string no_png(const emu::Frame&) { return {}; }

// The screens the program shows at each wait while the highlight walks
// down the Mode Test list, one key press apart.
std::vector<emu::Frame> mode_test_walk() {
  harness::TestPc pc;
  pc.machine().trace().record(false);
  std::vector<emu::Frame> frames;
  pc.machine().on_wait = [&](emu::WaitKind) { frames.push_back(pc.machine().render()); };
  std::string keys = "DOWN ENTER";
  for (int i = 0; i < 12; ++i) keys += " DOWN";
  pc.run({}, keys);
  // From the first frame of the list on: the list, then one frame a key.
  std::vector<emu::Frame> walk;
  for (const emu::Frame& f : frames)
    if (f.text && (walk.empty() || !(f.cells == walk.back().cells))) walk.push_back(f);
  if (walk.size() > 13) walk.erase(walk.begin(), walk.end() - 13);
  return walk;
}

void BM_KeyPressInModeTestList(benchmark::State& state) {
  std::vector<emu::Frame> walk = mode_test_walk();
  if (walk.size() < 2) {
    state.SkipWithError("the Mode Test list did not show");
    return;
  }
  Renderer r(truecolour(), no_png);
  r.set_notice_time({});  // the program's screen alone, without the monitor's notice
  r.resize(80, 25);
  std::string out;
  r.show(walk[0], Renderer::Clock::now());
  r.flush(out);
  // A full repaint of the list as it first shows.
  out.clear();
  r.invalidate();
  r.flush(out);
  const double full = static_cast<double>(out.size());
  size_t bytes = 0, presses = 0, i = 1;
  for (auto _ : state) {
    out.clear();
    r.show(walk[i], Renderer::Clock::now());
    r.flush(out);
    bytes += out.size();
    ++presses;
    i = i + 1 < walk.size() ? i + 1 : 1;
    if (i == 1) {  // back to the top of the walk
      r.show(walk[0], Renderer::Clock::now());
      out.clear();
      r.flush(out);
    }
  }
  double per_key = static_cast<double>(bytes) / static_cast<double>(presses);
  state.counters["bytes_per_key"] = per_key;
  state.counters["full_repaint_bytes"] = full;
  state.counters["percent_of_full"] = 100.0 * per_key / full;
}
BENCHMARK(BM_KeyPressInModeTestList);

emu::Frame big_picture(int shift) {
  return host::term::picture_frame(0x105, 1024, 768, [shift](int x, int y) {
    return emu::Rgb{static_cast<uint8_t>((x + shift) / 4), static_cast<uint8_t>(y / 3),
                    static_cast<uint8_t>(((x / 64 + y / 48) & 1) ? 255 : 0)};
  });
}

// Sends `b`, then `a`, and so on, one an iteration, through `send` (which
// appends what goes to the terminal); reports the mean bytes an iteration
// sent as `counter`.
template <typename Send>
void alternate(benchmark::State& state, const emu::Frame& a, const emu::Frame& b, const char* counter, Send&& send) {
  std::string out;
  bool flip = false;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    send(flip ? a : b, out);
    bytes += out.size();
    flip = !flip;
  }
  state.counters[counter] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_Picture1024x768AsSymbols160x50(benchmark::State& state) {
  host::term::SymbolCanvas::set_threads(1);
  emu::Frame a = big_picture(0), b = big_picture(8);
  Renderer r(truecolour(), no_png);
  r.resize(160, 50);
  alternate(state, a, b, "bytes_per_frame", [&](const emu::Frame& f, std::string& out) {
    r.show(f, Renderer::Clock::now());  // a different picture every time: converted again
    r.flush(out);
  });
}
BENCHMARK(BM_Picture1024x768AsSymbols160x50)->Unit(benchmark::kMillisecond);

// The same at 80x25, smaller than the BIOS's 128x48 grid: the picture's
// words are read and laid over the symbols.
void BM_Picture1024x768AsSymbols80x25(benchmark::State& state) {
  host::term::SymbolCanvas::set_threads(1);
  emu::Frame a = big_picture(0), b = big_picture(8);
  Renderer r(truecolour(), no_png);
  r.resize(80, 25);
  alternate(state, a, b, "bytes_per_frame", [&](const emu::Frame& f, std::string& out) {
    r.show(f, Renderer::Clock::now());
    r.flush(out);
  });
}
BENCHMARK(BM_Picture1024x768AsSymbols80x25)->Unit(benchmark::kMillisecond);

// The timing notice over that picture: it comes with a new signal (the same
// picture, another refresh rate) and goes when its time is up. Neither
// converts the picture again; only the notice's cells are sent.
void BM_TimingNoticeOverAPicture(benchmark::State& state) {
  emu::Frame a = big_picture(0);
  a.timing = {65.0, 48.4, 60.0, false};
  emu::Frame b = a;
  b.timing = {75.0, 56.5, 70.0, false};
  Renderer r(truecolour(), no_png);
  r.resize(160, 50);
  auto now = Renderer::Clock::now();
  std::string out;
  r.show(a, now);
  r.flush(out);
  r.expire(now += std::chrono::seconds(3));
  r.flush(out);
  alternate(state, a, b, "bytes_per_notice", [&](const emu::Frame& f, std::string& sent) {
    r.show(f, now);
    r.flush(sent);
    r.expire(now += std::chrono::seconds(3));
    r.flush(sent);
  });
}
BENCHMARK(BM_TimingNoticeOverAPicture)->Unit(benchmark::kMicrosecond);

void BM_HeldScreen(benchmark::State& state) {
  std::vector<emu::Frame> walk = mode_test_walk();
  emu::Frame picture = big_picture(0);
  const emu::Frame& held = state.range(0) == 0 && !walk.empty() ? walk.back() : picture;
  Renderer r(truecolour(), no_png);
  r.resize(160, 50);
  std::string out;
  r.show(held, Renderer::Clock::now());
  r.flush(out);
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    r.show(held, Renderer::Clock::now());
    r.flush(out);
    bytes += out.size();
  }
  state.counters["bytes_per_second"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeldScreen)->Arg(0)->Arg(1)->ArgName("picture");

}  // namespace
