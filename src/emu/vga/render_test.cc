// The picture: a text screen with its font, cursor and colours; 16 planar
// bars; the CGA interleave; mode 13h; monochrome attributes; a blank screen.
#include <gtest/gtest.h>

#include "emu/vga/testing/expected_registers.h"

namespace emu::vga::testing {
namespace {

Rgb pixel(const Frame& f, int x, int y) {
  const size_t at = (size_t(y) * f.width + x) * 3;
  return Rgb{f.rgb[at], f.rgb[at + 1], f.rgb[at + 2]};
}

// Loads one glyph into font map 0 of plane 2 through the window, as a BIOS
// does: planar access at A0000h, then back to odd/even text.
// `map_offset` places it in another font map (8K steps).
void load_glyph(Q5820& v, uint8_t ch, const uint8_t (&rows)[16], uint32_t map_offset = 0) {
  seq_out(v, 0x02, 0x04);
  seq_out(v, 0x04, 0x06);
  gc_out(v, 0x05, 0x00);
  gc_out(v, 0x06, 0x04);
  for (int r = 0; r < 16; ++r) v.mem_write(0xA0000 + map_offset + ch * 32u + r, rows[r]);
  seq_out(v, 0x02, 0x03);
  seq_out(v, 0x04, 0x02);
  gc_out(v, 0x05, 0x10);
  gc_out(v, 0x06, 0x0E);
}

constexpr uint8_t kBarGlyph[16] = {0x00, 0x00, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3,
                                   0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x00, 0x00, 0x00};
constexpr uint8_t kRuleGlyph[16] = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

class TextScreen : public ::testing::Test {
 protected:
  TextScreen() {
    vga.power_on(straps());
    set_mode(vga, kMode03h);
    load_ega_dac(vga);
    load_glyph(vga, 'H', kBarGlyph);
    load_glyph(vga, 0xC4, kRuleGlyph);
    load_glyph(vga, 0x41, kRuleGlyph);
  }
  void cell(int col, int row, uint8_t ch, uint8_t at) {
    const uint32_t a = 0xB8000 + (row * 80u + col) * 2;
    vga.mem_write(a, ch);
    vga.mem_write(a + 1, at);
  }
  Q5820 vga;
};

TEST_F(TextScreen, CellsCursorAndGlyphPixels) {
  cell(0, 0, 'H', 0x1E);    // yellow on blue
  cell(79, 24, 'H', 0x4F);  // white on red
  crtc_out(vga, 0x0E, 0x00);
  crtc_out(vga, 0x0F, 81);  // column 1, row 1
  const Frame f = vga.render(0x03);
  ASSERT_TRUE(f.text);
  EXPECT_EQ(f.cols, 80);
  EXPECT_EQ(f.rows, 25);
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 400);
  EXPECT_EQ(f.char_height, 16);
  EXPECT_EQ(f.cells[0], 0x1E00 | 'H');
  EXPECT_EQ(f.cells[24 * 80 + 79], 0x4F00 | 'H');
  EXPECT_EQ(f.cells[1], 0x0000);
  EXPECT_TRUE(f.cursor_visible);
  EXPECT_EQ(f.cursor_col, 1);
  EXPECT_EQ(f.cursor_row, 1);
  EXPECT_EQ(f.cursor_start, 0x0D);
  EXPECT_EQ(f.cursor_end, 0x0E);
  EXPECT_TRUE(f.blink_enabled);
  EXPECT_EQ(f.text_colours[1], (Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(f.text_colours[14], (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_DOUBLE_EQ(f.pixel_aspect, 3.0 * 720 / (4.0 * 400));

  const Rgb yellow{0xFF, 0xFF, 0x55}, blue{0x00, 0x00, 0xAA};
  EXPECT_EQ(pixel(f, 0, 2), yellow) << "glyph row 2 bit 7";
  EXPECT_EQ(pixel(f, 2, 2), blue) << "glyph row 2 bit 5";
  EXPECT_EQ(pixel(f, 7, 5), yellow);
  EXPECT_EQ(pixel(f, 8, 5), blue) << "9th column of a letter is background";
  EXPECT_EQ(pixel(f, 0, 0), blue);
  EXPECT_EQ(pixel(f, 79 * 9, 24 * 16 + 3), (Rgb{0xFF, 0xFF, 0xFF}));
  // Cursor lines 13-14 of cell (1, 1) in the cell's foreground (light grey on black).
  EXPECT_EQ(pixel(f, 9 + 4, 16 + 13), (Rgb{0, 0, 0})) << "attribute 00h: black cursor";
  cell(1, 1, ' ', 0x07);
  const Frame g = vga.render(0x03);
  EXPECT_EQ(pixel(g, 9 + 4, 16 + 13), (Rgb{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(pixel(g, 9 + 4, 16 + 12), (Rgb{0, 0, 0}));
  crtc_out(vga, 0x0A, 0x2D);
  EXPECT_FALSE(vga.render(0x03).cursor_visible);
}

TEST_F(TextScreen, NinthColumnRepeatsOnlyForLineGraphics) {
  cell(0, 0, 0xC4, 0x07);
  cell(1, 0, 0x41, 0x07);
  const Frame f = vga.render(0x03);
  const Rgb grey{0xAA, 0xAA, 0xAA}, black{0, 0, 0};
  EXPECT_EQ(pixel(f, 8, 7), grey) << "C4h joins the next cell";
  EXPECT_EQ(pixel(f, 9 + 8, 7), black) << "41h does not";
  attr_out(vga, 0x10, 0x08);  // line graphics off
  EXPECT_EQ(pixel(vga.render(0x03), 8, 7), black);
  seq_out(vga, 0x01, 0x01);  // 8-dot characters
  const Frame e = vga.render(0x03);
  EXPECT_EQ(e.width, 640);
  EXPECT_EQ(pixel(e, 8, 7), grey) << "the next cell's glyph starts at x 8";
}

TEST_F(TextScreen, BlinkBitIsBrightBackgroundWhenBlinkIsOff) {
  cell(0, 0, ' ', 0xC0);
  EXPECT_EQ(pixel(vga.render(0x03), 0, 0), (Rgb{0xAA, 0x00, 0x00}));
  attr_out(vga, 0x10, 0x04);
  const Frame f = vga.render(0x03);
  EXPECT_FALSE(f.blink_enabled);
  EXPECT_EQ(pixel(f, 0, 0), (Rgb{0xFF, 0x55, 0x55}));
}

// Sequencer 03h: bits 5, 3-2 pick the font of cells with attribute bit 3
// set, bits 4, 1-0 the font of the others; map n lies at n x 16K (n < 4) or
// 8K + (n - 4) x 16K in plane 2.
TEST(CharacterMaps, AttributeBit3ChoosesBetweenTheTwoSelectedFonts) {
  struct Case {
    uint8_t map_select;
    uint8_t attribute;
    uint32_t map_offset;  // where the glyph must come from
  };
  const Case cases[] = {
      {0x04, 0x0F, 0x4000}, {0x04, 0x07, 0x0000}, {0x01, 0x07, 0x4000}, {0x01, 0x0F, 0x0000},
      {0x08, 0x0F, 0x8000}, {0x02, 0x07, 0x8000}, {0x20, 0x0F, 0x2000}, {0x10, 0x07, 0x2000},
      {0x2C, 0x0F, 0xE000}, {0x13, 0x07, 0xE000}, {0x2C, 0x07, 0x0000}, {0x13, 0x0F, 0x0000},
  };
  for (const Case& c : cases) {
    Q5820 vga;
    vga.power_on(straps());
    set_mode(vga, kMode03h);
    load_ega_dac(vga);
    load_glyph(vga, 'Z', kBarGlyph, c.map_offset);
    seq_out(vga, 0x03, c.map_select);
    vga.mem_write(0xB8000, 'Z');
    vga.mem_write(0xB8001, c.attribute);
    const Frame f = vga.render(0x03);
    const Rgb fg = f.text_colours[c.attribute & 0x0F];
    EXPECT_EQ(pixel(f, 0, 2), fg) << "sequencer 03h " << int(c.map_select) << " attribute " << int(c.attribute);
    EXPECT_NE(pixel(f, 2, 2), fg) << "sequencer 03h " << int(c.map_select);
  }
}

TEST_F(TextScreen, StartAddressScrollsTheCells) {
  cell(0, 1, 'H', 0x07);
  crtc_out(vga, 0x0C, 0x00);
  crtc_out(vga, 0x0D, 80);
  EXPECT_EQ(vga.render(0x03).cells[0], 0x0700 | 'H');
}

TEST_F(TextScreen, NoPictureWithoutThePaletteAddressSource) {
  cell(0, 0, ' ', 0x70);
  vga.io_read(0x3DA);
  vga.io_write(0x3C0, 0x00);  // bit 5 clear: the CPU owns the palette
  const Frame f = vga.render(0x03);
  EXPECT_EQ(pixel(f, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(f.cells[0], 0x7020) << "the cells are still there";
}

TEST(Monochrome, AttributesAsTheMonochromeAdapterShowsThem) {
  Q5820 vga;
  vga.power_on(straps());
  set_mode(vga, kMode03h);
  load_ega_dac(vga);
  load_glyph(vga, ' ', kRuleGlyph);  // row 7 lit, so "glyph" pixels are testable
  // Mode 07h's memory at B0000h, monochrome attributes, CRTC at 3B4h.
  gc_out(vga, 0x06, 0x0A);
  vga.io_write(0x3C2, 0x66);
  attr_out(vga, 0x10, 0x0E);
  vga.io_write(0x3B4, 0x14);
  vga.io_write(0x3B5, 0x0D);  // underline on scan line 13
  const uint8_t attrs[] = {0x07, 0x70, 0x01, 0x0F, 0x00};
  for (int i = 0; i < 5; ++i) {
    vga.mem_write(0xB0000 + i * 2u, ' ');
    vga.mem_write(0xB0001 + i * 2u, attrs[i]);
  }
  EXPECT_EQ(vga.mem_read(0xB8000), 0xFF) << "nothing at B8000h";
  const Frame f = vga.render(0x07);
  const Rgb grey{0xAA, 0xAA, 0xAA}, white{0xFF, 0xFF, 0xFF}, black{0, 0, 0};
  EXPECT_EQ(f.cells[1], 0x7020);
  EXPECT_EQ(pixel(f, 0, 7), grey) << "07h normal";
  EXPECT_EQ(pixel(f, 0, 0), black);
  EXPECT_EQ(pixel(f, 9, 0), grey) << "70h reverse background";
  EXPECT_EQ(pixel(f, 9, 7), black) << "70h reverse glyph";
  EXPECT_EQ(pixel(f, 18, 13), grey) << "01h underline";
  EXPECT_EQ(pixel(f, 18, 12), black);
  EXPECT_EQ(pixel(f, 27, 7), white) << "0Fh intense";
  EXPECT_EQ(pixel(f, 36, 7), black) << "00h invisible";
}

TEST(PlanarBars, SixteenBarsThroughTheMapMask) {
  Q5820 vga;
  vga.power_on(straps());
  set_mode(vga, kMode12h);
  load_ega_dac(vga);
  // 16 bars of 4 bytes from byte 8, lines 40-439, one Map Mask per group.
  for (int y = 40; y < 440; ++y) {
    for (int x = 8; x < 72; x += 4) {
      seq_out(vga, 0x02, uint8_t((x - 8) / 4));
      for (int k = 0; k < 4; ++k) vga.mem_write(0xA0000 + y * 80u + x + k, 0xFF);
    }
  }
  const Frame f = vga.render(0x12);
  ASSERT_FALSE(f.text);
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_TRUE(f.indexed);
  EXPECT_DOUBLE_EQ(f.pixel_aspect, 1.0);
  static constexpr uint8_t kPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int c = 0; c < 16; ++c) {
    for (int x : {64 + 32 * c, 64 + 32 * c + 31}) {
      EXPECT_EQ(f.index[100 * 640 + x], kPalette[c]) << "bar " << c << " x " << x;
      EXPECT_EQ(pixel(f, x, 439), f.palette[kPalette[c]]) << "bar " << c;
    }
  }
  EXPECT_EQ(f.index[100 * 640 + 63], 0);
  EXPECT_EQ(f.index[100 * 640 + 576], 0);
  EXPECT_EQ(f.index[39 * 640 + 600], 0);
  EXPECT_EQ(f.index[440 * 640 + 600], 0);
  EXPECT_EQ(pixel(f, 64 + 32 * 15, 200), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(pixel(f, 64 + 32 * 4, 200), (Rgb{0xAA, 0x00, 0x00}));
}

TEST(Cga, InterleavedLinesAndFourColoursThroughTheAttributePalette) {
  Q5820 vga;
  vga.power_on(straps());
  set_mode(vga, kMode04h);
  // Display line 24 is even: B800:03C0; line 25 is odd: B800:23C0.
  for (int b = 0; b < 80; ++b) vga.mem_write(0xB83C0 + b, uint8_t(0x55 * ((b / 20) & 3)));
  for (int b = 0; b < 80; ++b) vga.mem_write(0xBA3C0 + b, 0xE4);  // pixels 3, 2, 1, 0
  const Frame f = vga.render(0x04);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_DOUBLE_EQ(f.pixel_aspect, 1.2);
  static constexpr uint8_t kPalette[4] = {0x00, 0x13, 0x15, 0x17};
  for (int bar = 0; bar < 4; ++bar) {
    EXPECT_EQ(f.index[24 * 320 + bar * 80 + 40], kPalette[bar]) << "bar " << bar;
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.index[25 * 320 + k], kPalette[3 - k]) << "pixel " << k;
  EXPECT_EQ(f.index[23 * 320 + 100], 0);
  EXPECT_EQ(f.index[26 * 320 + 100], 0);
  EXPECT_EQ(f.index[26 * 320 + 0], 0) << "odd bank line 25 only";
}

TEST(Chain4, Mode13hShowsEachByteAsOnePixel) {
  Q5820 vga;
  vga.power_on(straps());
  set_mode(vga, kMode13h);
  for (int x = 0; x < 320; ++x) vga.mem_write(0xA0000 + 30 * 320u + x, uint8_t(x));
  vga.mem_write(0xA0000 + 199 * 320u + 319, 0x28);
  const Frame f = vga.render(0x13);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  for (int x : {0, 1, 2, 3, 4, 255, 319}) EXPECT_EQ(f.index[30 * 320 + x], uint8_t(x)) << x;
  EXPECT_EQ(f.index[31 * 320 + 5], 0);
  EXPECT_EQ(pixel(f, 319, 199), (Rgb{0xFF, 0x00, 0x00}));
}

TEST(Linear, PackedAndDirectPixelsAcrossBanks) {
  Q5820 vga;
  vga.power_on(straps());
  set_mode(vga, kMode13h, 0x01);
  const uint8_t set_101h[30] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28,
                                0x00, 0xE7, 0x04, 0xE3, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
  load_timing(vga, set_101h);
  // Pixel (256, 102) is byte 65536: bank 1, offset 0.
  gc_out(vga, 0x10, 0x81);
  vga.mem_write(0xA0000, 0x0C);
  Frame f = vga.render(0x101);
  EXPECT_EQ(f.index[102 * 640 + 256], 0x0C);
  EXPECT_EQ(f.index[0], 0x00);

  gc_out(vga, 0x14, 0x03);  // the same memory as 5:6:5, 320 pixels of 2 bytes
  gc_out(vga, 0x10, 0x80);
  vga.mem_write(0xA0002, 0x00);
  vga.mem_write(0xA0003, 0xF8);
  f = vga.render(0x111);
  EXPECT_FALSE(f.indexed);
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(pixel(f, 1, 0), (Rgb{0xFF, 0x00, 0x00}));
  gc_out(vga, 0x14, 0x02);  // 5:5:5: F800h is red 1Eh, green 0
  EXPECT_EQ(pixel(vga.render(0x110), 1, 0), (Rgb{0xF7, 0x00, 0x00}));
}

// A display line that runs past the end of installed memory goes on from
// its start, in each linear format, even inside a pixel.
TEST(Linear, LinesPastTheEndOfMemoryGoOnFromItsStart) {
  Q5820 vga;
  vga.power_on(straps(0xC0, 0));  // 256K
  set_mode(vga, kMode13h, 0x01);
  const uint8_t set_101h[30] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28,
                                0x00, 0xE7, 0x04, 0xE3, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
  load_timing(vga, set_101h);
  crtc_out(vga, 0x0C, 0x7F);  // the first line starts 8 bytes before the end
  crtc_out(vga, 0x0D, 0xFF);
  std::vector<uint8_t>& m = vga.vram();
  ASSERT_EQ(m.size(), 0x40000u);
  m[0x3FFFF] = 0x21;
  m[0x00000] = 0x22;
  Frame f = vga.render(0x101);
  EXPECT_EQ(f.index[7], 0x21);
  EXPECT_EQ(f.index[8], 0x22);

  gc_out(vga, 0x14, 0x03);  // 5:6:5: pixel 3 is the last two bytes, pixel 4 the first two
  m[0x3FFFE] = 0x00;
  m[0x3FFFF] = 0xF8;
  m[0x00000] = 0x1F;
  m[0x00001] = 0x00;
  f = vga.render(0x111);
  EXPECT_EQ(pixel(f, 3, 0), (Rgb{0xFF, 0x00, 0x00}));
  EXPECT_EQ(pixel(f, 4, 0), (Rgb{0x00, 0x00, 0xFF}));

  gc_out(vga, 0x14, 0x04);  // 24 bits: pixel 2 is blue and green at the end, red at the start
  m[0x3FFFE] = 0x11;
  m[0x3FFFF] = 0x22;
  m[0x00000] = 0x33;
  EXPECT_EQ(pixel(vga.render(0x112), 2, 0), (Rgb{0x33, 0x22, 0x11}));
}

}  // namespace
}  // namespace emu::vga::testing
