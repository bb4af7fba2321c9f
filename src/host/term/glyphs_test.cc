// Text that the BIOS drew on graphics screens, read back from the pixels.
#include "host/term/glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "emu/bios/fonts.h"
#include "host/term/testing/fake_terminal.h"
#include "host/term/renderer.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

constexpr emu::Rgb kYellow{0xFF, 0xFF, 0x55}, kBlue{0x00, 0x00, 0xAA}, kRed{0xAA, 0x00, 0x00};

// A picture of `paper`, with `text` drawn from character cell (col, row) in
// the font `height` as the BIOS draws it.
void draw(emu::Frame& f, int col, int row, const std::string& text, int height, emu::Rgb ink, emu::Rgb paper) {
  for (size_t k = 0; k < text.size(); ++k) {
    const uint8_t* glyph = emu::font_glyph(height, static_cast<uint8_t>(text[k]));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 8; ++x) {
        const int px = (col + static_cast<int>(k)) * 8 + x, py = row * height + y;
        const emu::Rgb c = (glyph[y] & (0x80 >> x)) ? ink : paper;
        uint8_t* p = &f.rgb[(static_cast<size_t>(py) * f.width + px) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
  }
}

emu::Frame plain(uint16_t mode, int w, int h, emu::Rgb c) {
  return picture_frame(mode, w, h, [&](int, int) { return c; });
}

TEST(Glyphs, TheGridIsTheCellsOfTheFramesFont) {
  struct Case {
    int w, h, font;  // font 0: the frame has none
    TextGrid want;
  };
  const Case cases[] = {{320, 200, 8, {40, 25, 8}},     {640, 200, 8, {80, 25, 8}},   {640, 350, 14, {80, 25, 14}},
                        {640, 480, 16, {80, 30, 16}},   {1024, 768, 16, {128, 48, 16}}, {800, 600, 16, {0, 0, 16}},
                        {640, 480, 8, {80, 60, 8}},     {640, 480, 0, {0, 0, 16}}};
  for (const Case& c : cases) {
    emu::Frame f = plain(0x12, c.w, c.h, kBlue);
    f.font = c.font ? emu::rom_font(c.font) : emu::Font{};
    TextGrid g = text_grid(f);
    EXPECT_EQ(g.cols, c.want.cols) << c.w << "x" << c.h << " font " << c.font;
    EXPECT_EQ(g.rows, c.want.rows) << c.w << "x" << c.h << " font " << c.font;
    if (c.want.cols) {
      EXPECT_EQ(g.char_height, c.want.char_height) << c.w << "x" << c.h;
    }
  }
}

TEST(Glyphs, ACellOfExactlyAGlyphInTwoColoursIsThatCharacter) {
  for (int height : {8, 14, 16}) {
    emu::Frame f = plain(0x12, 640, height * 4, kBlue);
    draw(f, 2, 1, "Press any key", height, kYellow, kBlue);
    draw(f, 2, 2, "\xDC\xB1", height, kRed, kYellow);
    GlyphReader reader(emu::rom_font(height));
    std::string read;
    for (int col = 2; col < 15; ++col) {
      ReadGlyph g;
      if (!reader.read(f, col, 1, &g)) {
        read += '#';
        continue;
      }
      read += static_cast<char>(g.code);
      // Blanks are one colour: a blank in it.
      EXPECT_EQ(g.fg, g.code == ' ' ? kBlue : kYellow) << height << " col " << col;
      EXPECT_EQ(g.bg, kBlue) << height << " col " << col;
    }
    EXPECT_EQ(read, "Press any key") << height;
    ReadGlyph g;
    ASSERT_TRUE(reader.read(f, 2, 2, &g)) << height;
    // A half block: ink and paper may swap, the picture is the same.
    EXPECT_TRUE((g.code == 0xDC && g.fg == kRed) || (g.code == 0xDF && g.fg == kYellow)) << height;
    ASSERT_TRUE(reader.read(f, 3, 2, &g)) << height;
    EXPECT_EQ(g.code, 0xB1);
    // A third colour in the cell: no character.
    f.rgb[(static_cast<size_t>(1 * height + 3) * f.width + 2 * 8 + 1) * 3] = 0x12;
    EXPECT_FALSE(reader.read(f, 2, 1, &g)) << height;
  }
}

TEST(Glyphs, GraphicsScreensReadAsTextInTheSymbolsDisplay) {
  struct Case {
    const char* name;
    uint16_t mode;
    int w, h, font, term_cols, term_rows;
    int wide;  // terminal columns a character
  };
  const Case cases[] = {
      {"13h, 40 columns", 0x13, 320, 200, 8, 80, 26, 2},
      {"12h", 0x12, 640, 480, 16, 80, 31, 1},
      {"10h", 0x10, 640, 350, 14, 100, 30, 1},
  };
  for (const Case& c : cases) {
    emu::Frame f = plain(c.mode, c.w, c.h, kBlue);
    draw(f, 1, 0, "Mode test. Press any key", c.font, kYellow, kBlue);
    Caps caps;
    caps.truecolour = true;
    caps.graphics_known = true;
    Renderer r(caps, nullptr);
    r.resize(c.term_cols, c.term_rows);
    r.show(f, {});
    std::string bytes;
    r.flush(bytes);
    FakeTerminal term(c.term_cols, c.term_rows);
    term.feed(bytes);
    const int left = (c.term_cols - c.w / 8 * c.wide) / 2;
    const int top = (c.term_rows - c.h / c.font) / 2;
    std::string row = term.row_text(top), text;
    for (size_t k = left + c.wide; k < row.size(); k += c.wide) text += row[k];
    EXPECT_EQ(text.substr(0, 24), "Mode test. Press any key") << c.name << "\n" << row;
    EXPECT_EQ(term.at(left + c.wide, top).fg, kYellow) << c.name;
    EXPECT_EQ(term.at(left + c.wide, top).bg, kBlue) << c.name;
  }
}

}  // namespace
}  // namespace host::term
