// DAC: 3C6h pel mask, 3C7h read index (reads the DAC state), 3C8h write
// index, 3C9h data: red, green, blue of 6 bits each; the index advances
// after the third component.
#include "emu/vga/device.h"

namespace emu::vga {

uint8_t Device::dac_read(uint16_t port) {
  switch (port) {
    case 0x3C6:
      return dac.pel_mask;
    case 0x3C7:
      return dac.last_was_read ? 0x00 : 0x03;
    case 0x3C8:
      return dac.write_index;
    case 0x3C9: {
      const uint8_t v = dac.colour[dac.read_index][dac.read_phase];
      if (++dac.read_phase == 3) {
        dac.read_phase = 0;
        ++dac.read_index;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void Device::dac_write(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C6:
      dac.pel_mask = value;
      break;
    case 0x3C7:
      dac.read_index = value;
      dac.read_phase = 0;
      dac.last_was_read = true;
      break;
    case 0x3C8:
      dac.write_index = value;
      dac.write_phase = 0;
      dac.last_was_read = false;
      break;
    case 0x3C9:
      dac.pending[dac.write_phase] = value & 0x3F;
      if (++dac.write_phase == 3) {
        dac.write_phase = 0;
        dac.colour[dac.write_index] = dac.pending;
        ++dac.write_index;
      }
      break;
    default:
      break;
  }
}

std::array<std::array<uint8_t, 3>, 256> default_dac() {
  std::array<std::array<uint8_t, 3>, 256> d{};
  // 0-15: the sixteen text colours.
  for (int i = 0; i < 16; ++i) {
    const uint8_t hi = (i & 8) ? 0x15 : 0x00;
    d[i] = {uint8_t(((i & 4) ? 0x2A : 0) + hi), uint8_t(((i & 2) ? 0x2A : 0) + hi),
            uint8_t(((i & 1) ? 0x2A : 0) + hi)};
  }
  d[6][1] = 0x15;  // brown, not dark yellow
  // 16-31: a grey ramp.
  static constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) d[16 + i] = {greys[i], greys[i], greys[i]};
  // 32-247: nine blocks of 24 hues (three intensities, three saturations),
  // each running blue, magenta, red, yellow, green, cyan and back.
  static constexpr uint8_t levels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // A component over the 24 hues: rises for 4 steps, holds 8, falls for 4.
  auto trapezoid = [](int p) {
    p = ((p % 24) + 24) % 24;
    if (p <= 4) return p;
    if (p <= 12) return 4;
    if (p <= 16) return 16 - p;
    return 0;
  };
  int n = 32;
  for (const auto& lv : levels) {
    for (int h = 0; h < 24; ++h) {
      d[n++] = {lv[trapezoid(h)], lv[trapezoid(h - 8)], lv[trapezoid(h - 16)]};
    }
  }
  return d;
}

}  // namespace emu::vga
