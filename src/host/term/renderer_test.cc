#include "host/term/renderer.h"

#include <gtest/gtest.h>

#include "host/term/images.h"
#include "host/term/symbols.h"
#include "host/term/testing/fake_terminal.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

// Symbols are the default, so only the tests about kitty or sixel name a protocol. The tmux test
// sets in_tmux on the result itself.
Caps truecolour(Graphics g = Graphics::kSymbols) {
  Caps caps;
  caps.truecolour = true;
  caps.graphics = g;
  caps.graphics_known = true;
  return caps;
}

// Encodes only the size, so bars_frame() gives "PNG 640x480". That is enough for the tmux test to
// build the kitty command it expects.
std::string fake_png(const emu::Frame& f) { return "PNG " + std::to_string(f.width) + "x" + std::to_string(f.height); }

// A renderer wired to a fake terminal of the same size.
struct Screen {
  Renderer renderer;
  FakeTerminal term;
  std::string last;
  // The tests leave this time as it is, so nothing that depends on the clock can change the output
  // between two shows.
  Renderer::Clock::time_point now{};
  Screen(int cols, int rows, Caps caps = truecolour()) : renderer(caps, fake_png), term(cols, rows) {
    renderer.resize(cols, rows);
  }
  void show(const emu::Frame& f) {
    renderer.show(f, now);
    flush();
  }
  void flush() {
    // Renderer::flush() appends, so without this the bytes of earlier flushes would stay in `last`
    // and be fed to the terminal again.
    last.clear();
    renderer.flush(last);
    term.feed(last);
  }
};

// A blue text screen with a small box, drawn in code page 437 bytes, and a grey bar. Attribute
// 0x1E is colour 0xE on colour 1; 0x70 is colour 0 on colour 7. The byte 01h is there to come out
// as a glyph, not as a control code.
emu::Frame menu_frame() {
  emu::Frame f = text_frame(80, 25, 0x1F);
  put_text(f, 10, 5, "\xC9\xCD\xCD\xBB", 0x1E);
  put_text(f, 10, 6, "\xBA\x01\xB1\xBA", 0x1E);
  put_text(f, 10, 7, "\xC8\xCD\xCD\xBC", 0x1E);
  put_text(f, 20, 10, " MONITOR TYPE ", 0x70);
  f.cursor_visible = true;
  f.cursor_col = 12;
  f.cursor_row = 6;
  return f;
}

TEST(Renderer, TextScreenShowsGlyphsColoursAndCursorAsTheAttributesSay) {
  Screen s(80, 25);
  s.show(menu_frame());
  const auto ega = ega_colours();
  // row_text() gives UTF-8, so lengths count bytes: ten spaces, then four box glyphs of three
  // bytes each. An offset equals a column only while all cells before it are ASCII.
  EXPECT_EQ(s.term.row_text(5).substr(0, 10 + 4 * 3), std::string(10, ' ') + "╔══╗");
  EXPECT_EQ(s.term.row_text(6).substr(10, 12), "║☺▒║");
  EXPECT_EQ(s.term.at(10, 5).fg, ega[0xE]);
  EXPECT_EQ(s.term.at(10, 5).bg, ega[0x1]);
  EXPECT_EQ(s.term.at(21, 10).fg, ega[0x0]);  // the highlighted row: black on grey
  EXPECT_EQ(s.term.at(21, 10).bg, ega[0x7]);
  EXPECT_EQ(s.term.at(0, 0).bg, ega[0x1]);
  EXPECT_TRUE(s.term.cursor_visible);
  EXPECT_EQ(s.term.cursor_col, 12);
  EXPECT_EQ(s.term.cursor_row, 6);
  EXPECT_EQ(s.term.controls, 0);
  EXPECT_EQ(s.term.unknown, 0);
}

TEST(Renderer, AHeldScreenWritesNothing) {
  Screen s(80, 25);
  s.show(menu_frame());
  for (int i = 0; i < 5; ++i) {
    // The frame is built anew each time, so it is equal content, not the same object, that must
    // produce no bytes.
    s.show(menu_frame());
    EXPECT_EQ(s.last, "") << "present " << i;
  }
}

TEST(Renderer, CursorShape20hHidesTheCursor) {
  Screen s(80, 25);
  emu::Frame f = menu_frame();
  // Bit 5 of the start line turns a VGA cursor off. cursor_visible stays true in the frame, so the
  // shape alone has to hide it.
  f.cursor_start = 0x20;
  f.cursor_end = 0x00;
  s.show(f);
  EXPECT_FALSE(s.term.cursor_visible);
}

TEST(Renderer, BlinkingCharactersComeAndGoWithThePhase) {
  Screen s(80, 25);
  emu::Frame f = text_frame();
  // 0x8F is 0x0F with bit 7 set, so the two lines differ only in blinking and the hidden phase may
  // blank just the first.
  put_text(f, 0, 0, "BLINK", 0x8F);
  put_text(f, 0, 1, "STILL", 0x0F);
  s.show(f);
  EXPECT_TRUE(s.renderer.has_blink());
  EXPECT_EQ(s.term.row_text(0).substr(0, 5), "BLINK");
  s.renderer.set_blink_phase(false);
  s.flush();
  EXPECT_EQ(s.term.row_text(0).substr(0, 5), "     ");
  EXPECT_EQ(s.term.row_text(1).substr(0, 5), "STILL");
  s.renderer.set_blink_phase(true);
  s.flush();
  EXPECT_EQ(s.term.row_text(0).substr(0, 5), "BLINK");
  // With blinking off, bit 7 is a bright background and nothing blinks.
  f.blink_enabled = false;
  s.show(f);
  EXPECT_FALSE(s.renderer.has_blink());
  EXPECT_EQ(s.term.at(0, 0).bg, ega_colours()[8]);
}

TEST(Renderer, ATerminalTooSmallShowsANoticeUntilItGrows) {
  Renderer r(truecolour(), fake_png);
  r.resize(50, 18);
  emu::Frame f = text_frame(132, 50, 0x1F);
  put_text(f, 0, 0, "WIDE", 0x1F);
  r.show(f, {});
  FakeTerminal small(50, 18);
  std::string bytes;
  r.flush(bytes);
  small.feed(bytes);
  std::string all;
  for (int row = 0; row < 18; ++row) all += small.row_text(row);
  EXPECT_NE(all.find("The terminal is 50x18 cells;"), std::string::npos);
  // The notice asks for 60x20 although the screen is 132x50, because a larger text screen can be
  // shown in part.
  EXPECT_NE(all.find("this screen needs 60x20."), std::string::npos);
  // There is no second show(): the renderer must repaint from the frame it kept. The new size also
  // needs a new FakeTerminal, which starts without the notice.
  r.resize(132, 50);
  FakeTerminal big(132, 50);
  bytes.clear();
  r.flush(bytes);
  big.feed(bytes);
  EXPECT_EQ(big.row_text(0).substr(0, 4), "WIDE");
}

// Mode 12h's test screen: 16 bars, one per EGA colour.
emu::Frame bars_frame() {
  const auto ega = ega_colours();
  // Each bar is 640 / 16 = 40 pixels wide, so x / 40 runs from 0 to 15.
  return picture_frame(0x12, 640, 480, [&](int x, int) { return ega[x / 40]; });
}

TEST(Renderer, PictureAsSymbolsKeepsItsColoursAndAspect) {
  // 4:3 at cells twice as high as wide, centred. Where the terminal holds
  // the BIOS's 80x30 character grid of 640x480, one cell a character cell;
  // else as large as fits: 28 rows take 75 columns.
  struct Case {
    int cols, rows, width;
  };
  for (const Case& c : {Case{160, 50, 80}, Case{160, 28, 75}}) {
    Screen s(c.cols, c.rows);
    s.show(bars_frame());
    const int mid = c.rows / 2;
    int left = -1, right = -1;
    for (int col = 0; col < c.cols; ++col) {
      if (!(s.term.at(col, mid).bg == emu::Rgb{})) {
        if (left < 0) left = col;
        right = col;
      }
    }
    // Bar 0 is black itself: measure from the blue bar's start.
    int bar = c.width / 16;
    // At 50 rows the picture starts at (160 - 80) / 2 = 40 and its blue bar at 45, and it ends at
    // column 119. At 28 rows it starts at 42, the blue bar at 46, and it ends at 116. The
    // tolerance of two columns allows for rounding.
    int start = (c.cols - c.width) / 2;
    EXPECT_NEAR(left, start + bar, 2) << c.rows;
    EXPECT_NEAR(right, start + c.width - 1, 2) << c.rows;
    const auto ega = ega_colours();
    for (int i = 0; i < 16; ++i) {
      // The middle of bar i, away from edges where a cell may mix two colours: with a width of 80,
      // bar 0 is read at column 42 and bar 15 at 117.
      int col = start + c.width * (2 * i + 1) / 32;
      EXPECT_EQ(s.term.at(col, mid).bg, ega[i]) << "bar " << i << " at column " << col << ", " << c.rows << " rows";
    }
    EXPECT_FALSE(s.term.cursor_visible);
  }
}

// Which quadrants of a cell a symbol paints in its foreground: upper left,
// upper right, lower left, lower right (bits 0 to 3); -1 for any other.
int quadrants_of(char32_t ch) {
  switch (ch) {
    case U' ': return 0;
    case U'\u2588': return 15;
    case U'\u2580': return 3;
    case U'\u2584': return 12;
    case U'\u258C': return 5;
    case U'\u2590': return 10;
    case U'\u2598': return 1;
    case U'\u259D': return 2;
    case U'\u2596': return 4;
    case U'\u2597': return 8;
    case U'\u259A': return 9;
    case U'\u259E': return 6;
    case U'\u259B': return 7;
    case U'\u259C': return 11;
    case U'\u2599': return 13;
    case U'\u259F': return 14;
    default: return -1;
  }
}

// Diagonal stripes two quadrants wide: cell after cell along a row the
// two colours trade places. Each cell shows the picture's quadrants, and a
// symbol whose colours would be the pen's swapped comes as its inverse, so
// a row needs a colour change or two, not two a cell.
TEST(Renderer, SymbolsTurnToThePenAndShowTheSameQuadrants) {
  if (!SymbolCanvas::available()) GTEST_SKIP() << "built without libchafa";
  const emu::Rgb a{200, 30, 30}, b{20, 40, 220};
  auto colour = [&](int qx, int qy) { return ((qx + qy) / 2) % 2 ? a : b; };
  // 640x480 lies on the 80x30 character grid: a cell is 8x16 pixels.
  const emu::Frame f = picture_frame(0x12, 640, 480, [&](int x, int y) { return colour(x / 4, y / 8); });
  Screen s(80, 30);
  s.renderer.set_notice_time({});  // the picture alone, without the monitor's notice
  s.show(f);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 80; ++c) {
      const auto& cell = s.term.at(c, r);
      const int fg = quadrants_of(cell.ch);
      ASSERT_GE(fg, 0) << c << "," << r << " U+" << std::hex << static_cast<uint32_t>(cell.ch);
      for (int q = 0; q < 4; ++q)
        ASSERT_EQ((fg >> q) & 1 ? cell.fg : cell.bg, colour(2 * c + q % 2, 2 * r + q / 2))
            << "cell " << c << "," << r << " quadrant " << q;
    }
  size_t changes = 0;
  for (size_t at = s.last.find("\x1b["); at != std::string::npos; at = s.last.find("\x1b[", at + 1))
    if (s.last.compare(at + 2, 5, "38;2;") == 0 || s.last.compare(at + 2, 5, "48;2;") == 0) ++changes;
  EXPECT_LE(changes, 2u * 30);
}

TEST(Renderer, LeavingAPictureRepaintsTheTextCellsExactly) {
  Screen s(80, 25);
  s.show(menu_frame());
  std::vector<std::string> before;
  for (int r = 0; r < 25; ++r) before.push_back(s.term.row_text(r));
  s.show(bars_frame());
  EXPECT_NE(s.term.row_text(5), before[5]);  // the picture cleared the text
  s.show(menu_frame());
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s.term.row_text(r), before[r]) << "row " << r;
  // row_text() carries no colours, so one cell of the grey bar is checked for its background as
  // well.
  EXPECT_EQ(s.term.at(21, 10).bg, ega_colours()[7]);
}

TEST(Renderer, KittyPictureIsSentOnceAndDeletedOnTheWayBack) {
  Screen s(80, 25, truecolour(Graphics::kKitty));
  s.show(menu_frame());
  s.show(bars_frame());
  ASSERT_FALSE(s.term.apc.empty());
  EXPECT_NE(s.term.apc.front().find("a=T,f=100"), std::string::npos);
  size_t sent = s.term.apc.size();
  s.show(bars_frame());
  EXPECT_EQ(s.term.apc.size(), sent);  // the same picture is not sent again
  EXPECT_EQ(s.last, "");
  s.show(menu_frame());
  EXPECT_NE(s.term.apc.back().find("a=d"), std::string::npos);
  EXPECT_EQ(s.term.row_text(5).substr(10, 12), "╔══╗");
}

TEST(Renderer, SixelPictureLeavesNoTraceWhenTextReturns) {
  Screen s(80, 25, truecolour(Graphics::kSixel));
  s.show(bars_frame());
  // ASSERT rather than EXPECT, since the next line indexes dcs[0].
  ASSERT_EQ(s.term.dcs.size(), 1u);
  EXPECT_EQ(s.term.dcs[0].substr(0, 6), "0;1;0q");
  s.show(menu_frame());
  // The sixel's pixels covered the cells: every cell is written again.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s.term.at(0, r).bg, ega_colours()[1]) << "row " << r;
}

}  // namespace
}  // namespace host::term

namespace host::term {
namespace {

TEST(Renderer, PicturesInsideTmuxGoThroughPassthroughWithEveryEscDoubled) {
  Caps caps = truecolour(Graphics::kKitty);
  caps.in_tmux = true;
  Renderer r(caps, fake_png);
  r.set_notice_time({});  // the picture alone, without the monitor's notice over it
  r.resize(80, 25);
  r.show(bars_frame(), {});
  std::string out;
  r.flush(out);
  size_t start = out.find("\x1bPtmux;");
  ASSERT_NE(start, std::string::npos);
  // Skips the seven bytes of the tmux prefix. The picture must be the last thing flushed, or the
  // terminator would not be found at the very end.
  std::string wrapped = out.substr(start + 7);
  ASSERT_GE(wrapped.size(), 2u);
  EXPECT_EQ(wrapped.substr(wrapped.size() - 2), "\x1b\\");
  wrapped.resize(wrapped.size() - 2);
  std::string inner;
  for (size_t i = 0; i < wrapped.size(); ++i) {
    if (wrapped[i] == '\x1b') {
      // For a last ESC, i + 1 equals size(), where std::string yields a null character, so the
      // check fails without reading outside the string.
      ASSERT_EQ(wrapped[i + 1], '\x1b') << "a lone ESC at " << i;
      ++i;
    }
    inner += wrapped[i];
  }
  // 25 rows at 4:3, with cells twice as high as wide, take 25 * 2 * 4 / 3 = 66.7 columns, rounded
  // to 67.
  EXPECT_EQ(inner, kitty_image(fake_png(bars_frame()), 1, 67, 25).substr(0, inner.size()));
  EXPECT_EQ(inner.rfind("\x1b_Ga=T,f=100", 0), 0u);
}

}  // namespace
}  // namespace host::term
