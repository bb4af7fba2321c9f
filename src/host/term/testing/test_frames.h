// Frames for the terminal front-end's tests and benchmarks.
#pragma once
#include <cstdint>

#include "emu/bios/fonts.h"
#include "emu/frame.h"

namespace host::term {

/// The 16 text colours of the EGA/VGA default palette.
inline std::array<emu::Rgb, 16> ega_colours() {
  return {{{0x00, 0x00, 0x00},
           {0x00, 0x00, 0xAA},
           {0x00, 0xAA, 0x00},
           {0x00, 0xAA, 0xAA},
           {0xAA, 0x00, 0x00},
           {0xAA, 0x00, 0xAA},
           {0xAA, 0x55, 0x00},
           {0xAA, 0xAA, 0xAA},
           {0x55, 0x55, 0x55},
           {0x55, 0x55, 0xFF},
           {0x55, 0xFF, 0x55},
           {0x55, 0xFF, 0xFF},
           {0xFF, 0x55, 0x55},
           {0xFF, 0x55, 0xFF},
           {0xFF, 0xFF, 0x55},
           {0xFF, 0xFF, 0xFF}}};
}

/// A text frame of blanks in `attr`, cursor hidden.
inline emu::Frame text_frame(int cols = 80, int rows = 25, uint8_t attr = 0x07) {
  emu::Frame f;
  f.mode = 0x03;
  f.text = true;
  f.cols = cols;
  f.rows = rows;
  f.width = cols * 9;
  f.height = rows * 16;
  f.cells.assign(static_cast<size_t>(cols) * rows, static_cast<uint16_t>(attr << 8 | 0x20));
  f.text_colours = ega_colours();
  f.cursor_start = 0x0D;
  f.cursor_end = 0x0E;
  f.font = emu::rom_font(16);
  f.notice_font = emu::rom_font(16);
  return f;
}

/// Writes `s` at (col, row) in `attr`.
inline void put_text(emu::Frame& f, int col, int row, const char* s, uint8_t attr) {
  for (; *s && col < f.cols; ++s, ++col)
    f.cells[static_cast<size_t>(row) * f.cols + col] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(*s));
}

/// A graphics frame of `width` x `height` whose pixels `pixel(x, y)` gives,
/// with the font the BIOS draws in at that height (8x8 at 200 lines, 8x14 at
/// 350, else 8x16).
template <typename F>
emu::Frame picture_frame(uint16_t mode, int width, int height, F pixel) {
  emu::Frame f;
  f.mode = mode;
  f.text = false;
  f.width = width;
  f.height = height;
  f.pixel_aspect = (3.0 / height) / (4.0 / width);
  f.font = emu::rom_font(height == 200 ? 8 : height == 350 ? 14 : 16);
  f.notice_font = emu::rom_font(16);
  f.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      emu::Rgb c = pixel(x, y);
      uint8_t* p = &f.rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  return f;
}

}  // namespace host::term
