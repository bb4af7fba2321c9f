#include "emu/bios/fonts.h"

#include <bit>

#include <gtest/gtest.h>

namespace emu {
namespace {

int ink(int height, uint8_t code) {
  int n = 0;
  for (int y = 0; y < height; ++y) n += std::popcount(font_glyph(height, code)[y]);
  return n;
}

TEST(Fonts, EveryCodeHasAGlyphExceptTheBlankOnes) {
  for (int h : {8, 14, 16}) {
    for (int code = 0; code < 256; ++code) {
      const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
      EXPECT_EQ(ink(h, code) == 0, blank) << "height " << h << " code " << std::hex << code;
    }
  }
}

TEST(Fonts, BlocksAndShades) {
  for (int h : {8, 14, 16}) {
    for (int y = 0; y < h; ++y) EXPECT_EQ(font_glyph(h, 0xDB)[y], 0xFF) << "full block, height " << h << " row " << y;
    // Light, medium and dark shades cover more and more of the cell, and the
    // lower half block fills exactly the bottom rows.
    EXPECT_LT(ink(h, 0xB0), ink(h, 0xB1)) << "height " << h;
    EXPECT_LT(ink(h, 0xB1), ink(h, 0xB2)) << "height " << h;
    EXPECT_LT(ink(h, 0xB2), 8 * h) << "height " << h;
    EXPECT_EQ(font_glyph(h, 0xDC)[h - 1], 0xFF) << "lower half, height " << h;
    EXPECT_EQ(font_glyph(h, 0xDC)[0], 0x00) << "lower half, height " << h;
    EXPECT_EQ(font_glyph(h, 0xDF)[0], 0xFF) << "upper half, height " << h;
    // The left half block lights the left four dots only.
    EXPECT_EQ(font_glyph(h, 0xDD)[h / 2], 0xF0) << "left half, height " << h;
  }
}

TEST(Fonts, GlyphsDifferWhereTheCodePageDiffers) {
  // The letters and the symbols of the control codes are distinct pictures.
  for (int h : {8, 14, 16}) {
    auto same = [h](uint8_t a, uint8_t b) {
      for (int y = 0; y < h; ++y)
        if (font_glyph(h, a)[y] != font_glyph(h, b)[y]) return false;
      return true;
    };
    EXPECT_FALSE(same('A', 'B')) << h;
    EXPECT_FALSE(same(0x01, 0x02)) << h;  // white and black smiling faces
    EXPECT_FALSE(same(0x10, 0x11)) << h;  // right- and left-pointing triangles
    EXPECT_FALSE(same(0xC4, 0xCD)) << h;  // single and double horizontal lines
  }
}

}  // namespace
}  // namespace emu
