#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "emu/bios/fonts.h"
#include "emu/bios/testing/test_machine.h"
#include "emu/vga/testing/expected_registers.h"

namespace emu {
namespace {

using testing::BiosMachine;
using vga::testing::gc_out;

std::string hex(unsigned v) { return base::hex(v) + "h"; }

uint16_t cell(const Frame& f, int col, int row) { return f.cells[row * f.cols + col]; }

void type(BiosMachine& pc, const std::string& text, uint8_t colour = 0x0F) {
  for (char c : text) pc.int10(0x0E00 | static_cast<uint8_t>(c), colour);
}

TEST(TextOutput, WriteCharacterAndAttributeInTextMode) {
  BiosMachine pc;
  pc.int10(0x0200, 0, 0, 0x0205);  // row 2, column 5
  pc.int10(0x0941, 0x001E, 3);     // 'A' yellow on blue, 3 times
  pc.int10(0x0200, 0, 0, 0x0206);
  pc.int10(0x0A42, 0x0070, 1);  // 'B' keeps the attribute there
  const Frame f = pc.frame();
  EXPECT_EQ(cell(f, 5, 2), 0x1E41);
  EXPECT_EQ(cell(f, 6, 2), 0x1E42);
  EXPECT_EQ(cell(f, 7, 2), 0x1E41);
  EXPECT_EQ(cell(f, 8, 2), 0x0720);
  EXPECT_EQ(pc.bios().state().cursor_col, 6) << "09h and 0Ah leave the cursor";
  pc.int10(0x0200, 0, 0, 0x0205);
  EXPECT_EQ(pc.int10(0x0800).ax, 0x1E41);
}

TEST(TextOutput, TeletypeControlsAndWrap) {
  BiosMachine pc;
  type(pc, "AB\rC\n");
  Frame f = pc.frame();
  EXPECT_EQ(cell(f, 0, 0) & 0xFF, 'C');
  EXPECT_EQ(cell(f, 1, 0) & 0xFF, 'B');
  EXPECT_EQ(pc.bios().state().cursor_col, 1);
  EXPECT_EQ(pc.bios().state().cursor_row, 1);
  type(pc, "\b\bX");  // backspace stops at column 0
  f = pc.frame();
  EXPECT_EQ(cell(f, 0, 1) & 0xFF, 'X');
  pc.int10(0x0200, 0, 0, 0x034F);  // row 3, last column
  type(pc, "YZ");
  f = pc.frame();
  EXPECT_EQ(cell(f, 79, 3) & 0xFF, 'Y');
  EXPECT_EQ(cell(f, 0, 4) & 0xFF, 'Z');
  EXPECT_EQ(f.cursor_col, 1);
  EXPECT_EQ(f.cursor_row, 4);
  // Control codes written with 0Ah are glyphs, not actions.
  pc.int10(0x0A07, 0x000F, 1);
  EXPECT_EQ(cell(pc.frame(), 1, 4) & 0xFF, 0x07);
}

TEST(TextOutput, TeletypeScrollsAtTheBottom) {
  BiosMachine pc;
  pc.int10(0x0200, 0, 0, 0x0100);
  type(pc, "top");
  pc.int10(0x0200, 0, 0, 0x1800);  // last row
  type(pc, "last\r\n");
  const Frame f = pc.frame();
  EXPECT_EQ(cell(f, 0, 0) & 0xFF, 't') << "row 1 moved to row 0";
  EXPECT_EQ(cell(f, 0, 23) & 0xFF, 'l');
  EXPECT_EQ(cell(f, 0, 24), 0x0720);
  EXPECT_EQ(f.cursor_row, 24);
  EXPECT_EQ(f.cursor_col, 0);
}

TEST(TextOutput, ScrollWindowUpAndDown) {
  BiosMachine pc;
  for (int row = 0; row < 5; ++row) {
    pc.int10(0x0200, 0, 0, row << 8);
    pc.int10(0x0930 + row, 0x0007, 10);
  }
  pc.int10(0x0601, 0x1F00, 0x0102, 0x0305);  // one line up in rows 1-3, columns 2-5
  Frame f = pc.frame();
  EXPECT_EQ(cell(f, 2, 1) & 0xFF, '2');
  EXPECT_EQ(cell(f, 5, 2) & 0xFF, '3');
  EXPECT_EQ(cell(f, 2, 3), 0x1F20);
  EXPECT_EQ(cell(f, 6, 1) & 0xFF, '1') << "outside the window";
  EXPECT_EQ(cell(f, 2, 4) & 0xFF, '4');
  pc.int10(0x0702, 0x2000, 0x0000, 0x0409);  // two lines down
  f = pc.frame();
  EXPECT_EQ(cell(f, 0, 2) & 0xFF, '0');
  EXPECT_EQ(cell(f, 0, 0), 0x2020);
  pc.int10(0x0600, 0x0700, 0x0000, 0x184F);  // AL=0 clears
  EXPECT_EQ(cell(pc.frame(), 0, 2), 0x0720);
}

TEST(TextOutput, BellRingsAndDrawsNothing) {
  BiosMachine pc;
  int rings = 0;
  pc.machine().on_bell = [&] { ++rings; };
  pc.int10(0x0200, 0, 0, 0x0303);
  pc.int10(0x0E07, 0x000F);
  EXPECT_EQ(rings, 1);
  const Frame f = pc.frame();
  EXPECT_EQ(cell(f, 3, 3), 0x0720);
  EXPECT_EQ(f.cursor_col, 3);
  EXPECT_EQ(f.cursor_row, 3);
  // In a graphics mode too.
  pc.bios().set_mode(0x12);
  pc.int10(0x0E07, 0x000F);
  EXPECT_EQ(rings, 2);
  const Frame g = pc.frame();
  for (uint8_t v : g.index) ASSERT_EQ(v, 0);
}

// A glyph in a graphics mode: the pixels of the font rows in `on`, the rest in
// `off` (palette indices, or RGB for direct colour).
struct GraphicsCase {
  uint16_t mode;
  int font_height;
  uint8_t colour;
  int col, row;
  uint8_t on_index;  // expected DAC index of lit pixels (indexed modes)
};

void expect_glyph(const Frame& f, uint8_t ch, int h, int col, int row, uint8_t on_index, bool direct) {
  const uint8_t* glyph = font_glyph(h, ch);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int px = col * 8 + x, py = row * h + y;
      const bool lit = glyph[y] & (0x80 >> x);
      const size_t at = static_cast<size_t>(py) * f.width + px;
      if (direct) {
        const bool dark = f.rgb[at * 3] == 0 && f.rgb[at * 3 + 1] == 0 && f.rgb[at * 3 + 2] == 0;
        ASSERT_EQ(!dark, lit) << "pixel " << px << "," << py;
      } else {
        ASSERT_EQ(f.index[at], lit ? on_index : 0) << "pixel " << px << "," << py;
      }
    }
  }
}

TEST(TextOutput, GlyphsInGraphicsModes) {
  // clang-format off
  const GraphicsCase cases[] = {
    {0x04,  8, 0x03, 3, 2, 0x17},   // CGA 4 colours: colour 3 is palette 17h
    {0x06,  8, 0x01, 7, 3, 0x17},   // CGA 2 colours
    {0x0D,  8, 0x0E, 2, 1, 0x16},   // planar 320x200: EGA palette 16h
    {0x10, 14, 0x0C, 5, 4, 0x3C},   // planar 640x350, 8x14 font
    {0x12, 16, 0x0F, 9, 7, 0x3F},   // planar 640x480, 8x16 font
    {0x13,  8, 0x2C, 4, 5, 0x2C},   // 256 colours: the colour is the byte
    {0x101, 16, 0x0F, 70, 29, 0x0F}, // packed, last row: bank 4
    {0x104, 16, 0x09, 120, 47, 0x39}, // planar 1024x768, bank 1
    {0x106, 16, 0x0A, 150, 60, 0x3A}, // planar 1280x1024, bank 2
  };
  // clang-format on
  for (const GraphicsCase& c : cases) {
    SCOPED_TRACE("mode " + hex(c.mode));
    BiosMachine pc;
    ASSERT_TRUE(pc.bios().set_mode(c.mode));
    pc.int10(0x0200, 0, 0, (c.row << 8) | c.col);
    pc.int10(0x0A00 | 'R', c.colour, 1);
    expect_glyph(pc.frame(), 'R', c.font_height, c.col, c.row, c.on_index, false);
    // Reading it back finds the character again.
    EXPECT_EQ(pc.int10(0x0800).al(), 'R');
    // XOR twice leaves the cell as it was.
    pc.int10(0x0900 | 'R', 0x80 | c.colour, 1);
    const Frame f = pc.frame();
    for (int y = 0; y < c.font_height; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(f.index[static_cast<size_t>(c.row * c.font_height + y) * f.width + c.col * 8 + x], 0);
  }
}

TEST(TextOutput, GlyphsInDirectColourModes) {
  for (uint16_t mode : {0x110, 0x111, 0x112, 0x115}) {
    SCOPED_TRACE("mode " + hex(mode));
    BiosMachine pc;
    ASSERT_TRUE(pc.bios().set_mode(mode));
    pc.int10(0x0200, 0, 0, (20 << 8) | 50);  // past the first bank
    pc.int10(0x0900 | 'W', 0x0E, 2);         // yellow
    const Frame f = pc.frame();
    expect_glyph(f, 'W', 16, 50, 20, 0, true);
    expect_glyph(f, 'W', 16, 51, 20, 0, true);
    // A lit pixel is yellow: red and green high, blue low.
    const uint8_t* glyph = font_glyph(16, 'W');
    int y = 0;
    while (glyph[y] == 0) ++y;
    int x = 0;
    while (!(glyph[y] & (0x80 >> x))) ++x;
    const size_t at = (static_cast<size_t>(20 * 16 + y) * f.width + 50 * 8 + x) * 3;
    EXPECT_GT(f.rgb[at], 200);
    EXPECT_GT(f.rgb[at + 1], 200);
    EXPECT_LT(f.rgb[at + 2], 128);
  }
}

TEST(TextOutput, CharacterTableInEveryGraphicsMode) {
  // The 256 codes written with 0Ah, 17 a row, as the character screens do.
  for (uint16_t mode : {0x04, 0x05, 0x06, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13}) {
    SCOPED_TRACE("mode " + hex(mode));
    BiosMachine pc;
    ASSERT_TRUE(pc.bios().set_mode(mode));
    for (int code = 0; code < 256; ++code) {
      const int row = 4 + code / 17, col = 10 + code % 17;
      pc.int10(0x0200, 0, 0, (row << 8) | col);
      pc.int10(0x0A00 | code, 0x0F, 1);
    }
    for (uint8_t code : {0x01, 0x07, 0x41, 0xB1, 0xDB, 0xFE}) {
      pc.int10(0x0200, 0, 0, ((4 + code / 17) << 8) | (10 + code % 17));
      EXPECT_EQ(pc.int10(0x0800).al(), code) << "code " << hex(code);
    }
  }
}

TEST(TextOutput, GraphicsWritesPutTheProgramsBanksBack) {
  BiosMachine pc;
  ASSERT_TRUE(pc.bios().set_mode(0x105));
  // The program has selected bank 3 and left access at 03h.
  gc_out(pc.vga(), 0xFF, 0x07);
  gc_out(pc.vga(), 0x10, 0x83);
  gc_out(pc.vga(), 0x11, 0x83);
  gc_out(pc.vga(), 0xFF, 0x03);
  pc.int10(0x0200, 0, 0, 0x2F10);
  pc.int10(0x0A41, 0x0F, 1);
  pc.int10(0x0E0A, 0x0F);  // line feed at the bottom: the screen scrolls
  EXPECT_EQ(pc.gc(0x10), 0x83);
  EXPECT_EQ(pc.gc(0x11), 0x83);
  EXPECT_EQ(pc.gc(0xFF), 0x03);
  // The 'A' moved up one text row.
  expect_glyph(pc.frame(), 'A', 16, 0x10, 0x2E, 0x0F, false);
}

TEST(TextOutput, TeletypeInGraphicsScrollsTheScreen) {
  BiosMachine pc;
  ASSERT_TRUE(pc.bios().set_mode(0x12));
  type(pc, "Hi\r\n", 0x0F);
  for (int i = 0; i < 29; ++i) type(pc, "\n");
  // 'H' was on row 0 and has gone off the top; row 0 now holds nothing.
  const Frame f = pc.frame();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(f.index[y * 640 + x], 0);
  EXPECT_EQ(pc.bios().state().cursor_row, 29);
  // One line fewer, and 'H' is on the top row.
  BiosMachine pc2;
  ASSERT_TRUE(pc2.bios().set_mode(0x12));
  type(pc2, "\nHi\r");
  for (int i = 0; i < 29; ++i) type(pc2, "\n");
  expect_glyph(pc2.frame(), 'H', 16, 0, 0, 0x3F, false);
}

}  // namespace
}  // namespace emu
