// Text that the BIOS drew on graphics screens, read back from the pixels.
#include "host/term/glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "emu/bios/fonts.h"
#include "host/term/renderer.h"
#include "host/term/testing/fake_terminal.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

constexpr emu::Rgb kYellow{0xFF, 0xFF, 0x55}, kBlue{0x00, 0x00, 0xAA}, kRed{0xAA, 0x00, 0x00};

// A picture of `paper`, with `text` drawn from character cell (col, row) in
// the font `height` as the BIOS draws it.
void draw(emu::Frame& f, int col, int row, const std::string& text, int height, emu::Rgb ink, emu::Rgb paper) {
  // Nothing is clipped: the caller must keep the whole string inside the picture, since the
  // pixel's place in rgb is not checked.
  for (size_t k = 0; k < text.size(); ++k) {
    // The cast keeps codes above 7Fh, such as DCh, from turning negative where char is signed.
    const uint8_t* glyph = emu::font_glyph(height, static_cast<uint8_t>(text[k]));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 8; ++x) {
        const int px = (col + static_cast<int>(k)) * 8 + x, py = row * height + y;
        // The top bit is the leftmost pixel: x = 0 tests 80h, x = 7 tests 01h.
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
  const Case cases[] = {{320, 200, 8, {40, 25, 8}},   {640, 200, 8, {80, 25, 8}},     {640, 350, 14, {80, 25, 14}},
                        {640, 480, 16, {80, 30, 16}}, {1024, 768, 16, {128, 48, 16}}, {800, 600, 16, {100, 37, 16}},
                        {640, 480, 8, {80, 60, 8}},   {640, 480, 0, {0, 0, 16}}};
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

// A row of the terminal as text: full-width forms as the characters they
// stand for, every run of blanks as one.
std::string words_of(const FakeTerminal& term, int row, int cols) {
  std::string out;
  for (int c = 0; c < cols; ++c) {
    if (term.right_half(c, row)) continue;
    char32_t ch = term.at(c, row).ch;
    if (ch >= 0xFF01 && ch <= 0xFF5E) ch -= 0xFEE0;
    if (ch == U' ' && (out.empty() || out.back() == ' ')) continue;
    append_utf8(out, ch);
  }
  return out;
}

// The title the BIOS drew on a graphics screen reads as text in a terminal
// of any size: on the BIOS's grid where the terminal holds it (the status
// line in the title when the grid needs every row), else its words laid
// whole over the smaller picture.
TEST(Glyphs, GraphicsScreensReadAsTextInTheSymbolsDisplay) {
  struct Case {
    const char* name;
    uint16_t mode;
    int w, h, font, term_cols, term_rows;
    bool on_grid;     // the picture lies on the BIOS's grid
    bool status_row;  // the status line has the last row
  };
  const Case cases[] = {
      {"13h at 80x26", 0x13, 320, 200, 8, 80, 26, true, true},
      {"13h at 80x25", 0x13, 320, 200, 8, 80, 25, true, false},
      {"13h at 80x24", 0x13, 320, 200, 8, 80, 24, false, true},
      {"12h at 80x31", 0x12, 640, 480, 16, 80, 31, true, true},
      {"12h at 80x25", 0x12, 640, 480, 16, 80, 25, false, true},
      {"10h at 100x30", 0x10, 640, 350, 14, 100, 30, true, true},
      {"10h at 80x25", 0x10, 640, 350, 14, 80, 25, true, false},
      {"102h at 80x25", 0x102, 800, 600, 16, 80, 25, false, true},
      {"106h at 80x24", 0x106, 1280, 1024, 16, 80, 24, false, true},
      {"106h at 160x65", 0x106, 1280, 1024, 16, 160, 65, true, true},
  };
  const std::string status = "autotest 3/33 — 13h — waiting for a key";
  for (const Case& c : cases) {
    emu::Frame f = plain(c.mode, c.w, c.h, kBlue);
    f.font = emu::rom_font(c.font);
    draw(f, 1, 0, "Mode test. Press any key", c.font, kYellow, kBlue);
    // Bars below: their edges are no words.
    for (int y = c.h / 2; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint8_t* p = &f.rgb[(static_cast<size_t>(y) * c.w + x) * 3];
        p[0] = (x / 36) % 2 ? 0xFF : 0;
      }
    Caps caps;
    caps.truecolour = true;
    caps.graphics_known = true;
    Renderer r(caps, nullptr);
    r.set_notice_time({});
    r.resize(c.term_cols, c.term_rows);
    r.set_status(status);
    r.show(f, {});
    std::string bytes;
    r.flush(bytes);
    FakeTerminal term(c.term_cols, c.term_rows);
    term.feed(bytes);
    int row = -1;
    for (int k = 0; k < c.term_rows && row < 0; ++k)
      if (words_of(term, k, c.term_cols).find("Mode test. Press any key") != std::string::npos) row = k;
    ASSERT_GE(row, 0) << c.name << "\n" << term.screen_text();
    EXPECT_LE(row, 2) << c.name;  // the picture's top row, centred in what is spare
    const std::string line = term.row_text(row);
    // The picture's own cells below the words hold no text.
    for (int k = row + 1; k < c.term_rows - 1; ++k)
      EXPECT_EQ(words_of(term, k, c.term_cols).find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
          << c.name << " row " << k << ": " << term.row_text(k);
    int m = 0;
    while (m < c.term_cols && !(term.at(m, row).ch == U'M' || term.at(m, row).ch == U'Ｍ')) ++m;
    ASSERT_LT(m, c.term_cols) << c.name;
    EXPECT_EQ(term.at(m, row).fg, kYellow) << c.name;
    EXPECT_EQ(term.at(m, row).bg, kBlue) << c.name;
    // 40 columns on the grid: two terminal columns a character, in the
    // full-width forms.
    EXPECT_EQ(term.right_half(m + 1, row), c.on_grid && c.w == 320) << c.name << "\n" << line;
    const bool row_has_status = term.row_text(c.term_rows - 1).find(status) != std::string::npos;
    EXPECT_EQ(row_has_status, c.status_row) << c.name;
    EXPECT_EQ(!term.osc.empty() && term.osc.back() == "2;" + status, !c.status_row) << c.name;
  }
}

}  // namespace
}  // namespace host::term
