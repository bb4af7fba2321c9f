// The code page 437 fonts of the video BIOS: 8x8 (200-line modes and
// 132x50 text), 8x14 (350-line modes) and 8x16 (480 lines and up), one byte
// a glyph row, bit 7 the leftmost pixel.
#pragma once
#include <cstdint>

#include "emu/frame.h"

namespace emu {

/// The 256 glyphs of the font `height` (8, 14 or 16; others give the 8x16
/// font), `height` bytes each, code 00h first.
const uint8_t* font_table(int height);
/// The font `height` as a frame carries it.
Font rom_font(int height);
/// The rows of glyph `code` in the font `height`.
inline const uint8_t* font_glyph(int height, uint8_t code) {
  const int h = (height == 8 || height == 14) ? height : 16;
  return font_table(h) + code * h;
}

}  // namespace emu
