// The window display: how long a changed 1280x1024 frame takes from
// present() until it is on the window (scaled to the 4:3 area and sent to
// the desktop). Target: within one 60 Hz frame (16.7 ms). On a desktop the
// real window is used; without one, SDL's offscreen driver stands in, which
// measures the scaling and the copy but not the desktop's own work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "emu/frame.h"
#include "host/window/window_display.h"

namespace {

emu::Frame picture(int width, int height, uint8_t seed) {
  emu::Frame f;
  f.mode = 0x11A;
  f.text = false;
  f.width = width;
  f.height = height;
  f.pixel_aspect = 3.0 * width / (4.0 * height);
  f.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &f.rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x + seed);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>((x ^ y) + seed);
    }
  f.timing = {135.0, 79.98, 75.0, false};
  f.monitor = "VESA";
  return f;
}

void BM_ChangedFrameToWindow1280x1024(benchmark::State& state) {
  if (!host::graphical_display_named()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string why;
  host::WindowOptions options;
  options.notice_time = {};  // the picture alone
  std::unique_ptr<host::Display> window = host::make_window_display(options, &why);
  if (!window) {
    state.SkipWithError(("no window: " + why).c_str());
    return;
  }
  const emu::Frame frames[2] = {picture(1280, 1024, 0), picture(1280, 1024, 85)};
  window->present(frames[1]);
  int i = 0;
  for (auto _ : state) {
    window->present(frames[i]);  // differs from the one before: drawn and sent
    i ^= 1;
  }
  state.SetLabel(host::graphical_display_named() ? "desktop window" : "offscreen driver");
  window->close();
}
BENCHMARK(BM_ChangedFrameToWindow1280x1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
