// The time Machine::render() takes for one mode of each memory model, in
// the build it runs in: built natively and for the browser (run under Node)
// so that the two can be set side by side (make web-bench).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "../shown_screen.h"
#include "patterns/color_tests.h"

namespace {

struct Screen {
  const char* name;
  uint16_t mode;
  void (*draw)();
};

constexpr Screen kScreens[] = {
    {"03h text", 0x03, vtu::color_test_03h},      {"12h planar", 0x12, vtu::color_test_12h},
    {"13h packed", 0x13, vtu::color_test_13h},    {"107h packed", 0x107, vtu::color_test_107h},
    {"112h direct", 0x112, vtu::color_test_112h}, {"117h direct", 0x117, vtu::color_test_117h},
};

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  for (const Screen& s : kScreens) {
    harness::TestPc pc;
    bench::show_screen(pc, s.mode, s.draw);
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
      const auto start = Clock::now();
      emu::Frame frame = pc.machine().render();
      const auto end = Clock::now();
      if (frame.rgb.empty()) return 1;
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("render %-12s %8.3f ms (median of %zu)\n", s.name, ms[ms.size() / 2], ms.size());
  }
  return 0;
}
