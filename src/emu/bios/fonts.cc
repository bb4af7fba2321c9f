/*
 * Serves three built-in glyph tables by height; rom_font settles the height before the lookup, so
 * asking for 10 yields height, stride and rows of 16.
 */
#include "emu/bios/fonts.h"

namespace emu {
namespace {
#include "emu/bios/font_data.inc"
}  // namespace

const uint8_t* font_table(int height) {
  if (height == 8) return kFont8x8;
  if (height == 14) return kFont8x14;
  return kFont8x16;
}

Font rom_font(int height) {
  Font font;
  font.height = height == 8 || height == 14 ? height : 16;
  font.stride = font.height;
  font.rows = font_table(font.height);
  return font;
}

}  // namespace emu
