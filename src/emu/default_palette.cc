#include "emu/default_palette.h"

namespace emu {
namespace {

std::array<Dac6, 256> make_palette() {
  std::array<Dac6, 256> d{};
  // 0-15: the sixteen text colours; colour 6 is brown, not dark yellow.
  for (int i = 0; i < 16; ++i) {
    const uint8_t hi = (i & 8) ? 0x15 : 0x00;
    d[i] = {uint8_t(((i & 4) ? 0x2A : 0) + hi), uint8_t(((i & 2) ? 0x2A : 0) + hi), uint8_t(((i & 1) ? 0x2A : 0) + hi)};
  }
  d[6][1] = 0x15;
  // clang-format off
  static constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                         0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  // Five levels from a ring's low to its high component.
  static constexpr uint8_t kLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
  };
  // clang-format on
  for (int i = 0; i < 16; ++i) d[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // A component's level over the 24 hues of a ring (blue, magenta, red,
  // yellow, green, cyan and back): rises for 4 steps, holds 8, falls for 4.
  auto trapezoid = [](int p) {
    p = ((p % 24) + 24) % 24;
    if (p <= 4) return p;
    if (p <= 12) return 4;
    if (p <= 16) return 16 - p;
    return 0;
  };
  int n = 32;
  for (const auto& lv : kLevels) {
    for (int h = 0; h < 24; ++h) d[n++] = {lv[trapezoid(h)], lv[trapezoid(h - 8)], lv[trapezoid(h - 16)]};
  }
  return d;
}

}  // namespace

const std::array<Dac6, 256>& default_palette() {
  static const std::array<Dac6, 256> kPalette = make_palette();
  return kPalette;
}

}  // namespace emu
