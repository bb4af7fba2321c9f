// A text screen in a terminal smaller than it, the status line, and
// 40-column screens two terminal columns a character.
#include "host/term/viewport.h"

#include <gtest/gtest.h>

#include "host/term/renderer.h"
#include "host/term/testing/fake_terminal.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

TEST(Viewport, FocusIsTheCursorThenTheHighlightThenTheLowestWords) {
  struct Case {
    const char* name;
    void (*setup)(emu::Frame&);
    Focus want;
  };
  const Case cases[] = {
      {"cursor after a prompt",
       [](emu::Frame& f) {
         put_text(f, 5, 3, " CHOSEN ", 0x70);
         put_text(f, 40, 9, "(y/n) ", 0x07);
         f.cursor_visible = true;
         f.cursor_col = 47;
         f.cursor_row = 9;
       },
       {true, 47, 9, 1, 1}},
      {"cursor left after a drawn pattern: the words",
       [](emu::Frame& f) {
         put_text(f, 26, 1, "Mode 50h Text 16 colors.", 0x07);
         put_text(f, 2, 20, "\xDB\xDB\xDB\xDB\xDB\xDB", 0x0E);
         f.cursor_visible = true;
         f.cursor_col = 8;
         f.cursor_row = 20;
       },
       {true, 26, 1, 24, 1}},
      {"cursor switched off by its start line: the highlight",
       [](emu::Frame& f) {
         put_text(f, 5, 12, " CHOSEN ", 0x70);
         f.cursor_visible = true;
         f.cursor_start = 0x20;
       },
       {true, 5, 12, 8, 1}},
      {"a prompt on the last row",
       [](emu::Frame& f) {
         put_text(f, 2, 3, "Mode 0h Text", 0x07);
         put_text(f, 10, 24, "Press any key", 0x0F);
       },
       {true, 10, 24, 13, 1}},
      {"words in their background colour do not show",
       [](emu::Frame& f) {
         put_text(f, 2, 3, "Title", 0x07);
         put_text(f, 2, 20, "hidden", 0x11);
       },
       {true, 2, 3, 5, 1}},
      {"nothing", [](emu::Frame&) {}, {false, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    emu::Frame f = text_frame(80, 25, 0x17);
    c.setup(f);
    Focus got = text_focus(f);
    EXPECT_EQ(got.valid, c.want.valid) << c.name;
    if (!c.want.valid) continue;
    EXPECT_EQ(got.col, c.want.col) << c.name;
    EXPECT_EQ(got.row, c.want.row) << c.name;
    EXPECT_EQ(got.cols, c.want.cols) << c.name;
  }
}

TEST(Viewport, ScrollsAsLittleAsItMust) {
  struct Case {
    int offset, visible, total, first, count, want;
  };
  const Case cases[] = {
      {0, 24, 25, 9, 1, 0},                              // in view: stays
      {0, 24, 25, 24, 1, 1},                             // the last row: one down
      {1, 24, 25, 3, 1, 1},                              // in view after scrolling: stays
      {1, 24, 25, 0, 1, 0},                              // above: up to it
      {0, 24, 50, 49, 1, 26},                            // the bottom of a 50-row screen
      {0, 80, 132, 100, 20, 40}, {30, 24, 25, 0, 1, 0},  // an offset from a larger screen is clamped
      {0, 30, 25, 20, 1, 0},                             // all fits
  };
  for (const Case& c : cases)
    EXPECT_EQ(scroll_to_show(c.offset, c.visible, c.total, c.first, c.count), c.want)
        << c.offset << " " << c.visible << " " << c.total << " " << c.first;
}

Caps symbols() {
  Caps caps;
  caps.truecolour = true;
  caps.graphics_known = true;
  return caps;
}

struct Screen {
  Renderer renderer{symbols(), nullptr};
  FakeTerminal term;
  Screen(int c, int r) : term(c, r) { renderer.resize(c, r); }
  void show(const emu::Frame& f) {
    renderer.show(f, {});
    flush();
  }
  void flush() {
    std::string bytes;
    renderer.flush(bytes);
    term.feed(bytes);
  }
  std::string all() const { return term.screen_text(); }
};

// An 80x25 screen whose rows say their number, with a highlight on `lit`.
emu::Frame numbered_rows(int lit) {
  emu::Frame f = text_frame(80, 25, 0x17);
  for (int r = 0; r < 25; ++r) {
    std::string t = "row " + std::to_string(r);
    put_text(f, 2, r, t.c_str(), 0x17);
  }
  put_text(f, 20, lit, " CHOSEN ", 0x70);
  return f;
}

TEST(Viewport, An80x24TerminalShowsTheRowsAroundTheHighlightWithAMarker) {
  Screen s(80, 24);
  s.show(numbered_rows(5));
  EXPECT_EQ(s.term.row_text(0).substr(0, 7), "  row 0") << s.all();
  EXPECT_EQ(s.term.row_text(23).substr(0, 8), "  row 23");
  EXPECT_EQ(s.term.row_text(23).substr(79), "▼");  // more below
  EXPECT_EQ(s.term.row_text(0).substr(79), " ");
  // The highlight on the last row: the view moves one row, the marker goes up.
  s.show(numbered_rows(24));
  EXPECT_EQ(s.term.row_text(0).substr(0, 7), "  row 1") << s.all();
  EXPECT_EQ(s.term.row_text(23).substr(0, 8), "  row 24");
  EXPECT_EQ(s.term.row_text(23).substr(20, 8), " CHOSEN ");
  EXPECT_EQ(s.term.row_text(0).substr(79), "▲");
  EXPECT_EQ(s.term.row_text(23).substr(79), " ");
  // Back up the list: the view stays until the highlight leaves it.
  s.show(numbered_rows(10));
  EXPECT_EQ(s.term.row_text(0).substr(0, 7), "  row 1");
  s.show(numbered_rows(0));
  EXPECT_EQ(s.term.row_text(0).substr(0, 7), "  row 0");
}

TEST(Viewport, TheCursorStaysInViewOfAWideScreen) {
  Screen s(80, 24);
  emu::Frame f = text_frame(132, 43, 0x07);
  put_text(f, 110, 40, "answer?", 0x07);
  f.cursor_visible = true;
  f.cursor_col = 118;
  f.cursor_row = 40;
  s.show(f);
  // Columns 39-118 and rows 17-40 show: the cursor on the last ones.
  EXPECT_EQ(s.term.row_text(23).substr(110 - 39, 7), "answer?") << s.all();
  EXPECT_TRUE(s.term.cursor_visible);
  EXPECT_EQ(s.term.cursor_col, 79);
  EXPECT_EQ(s.term.cursor_row, 23);
  EXPECT_EQ(s.term.row_text(12).substr(0, 3), "◀");
  EXPECT_EQ(s.term.row_text(0).substr(s.term.row_text(0).size() - 3), "▲");
}

// A 132-column screen in 80 columns shows its words; Shift and the arrows
// pan it, the status line says so, and the view stays where it was put
// until the screen changes.
TEST(Viewport, AWideScreenShowsItsWordsAndPans) {
  Screen s(80, 24);
  s.renderer.set_notice_time({});
  s.renderer.set_status("autotest 16/33 — 50h — waiting for a key");
  emu::Frame f = text_frame(132, 25, 0x07);
  put_text(f, 26, 1, "Mode 50h Text 16 colors.   Press any key to continue...", 0x07);
  for (int r = 3; r < 23; ++r) put_text(f, 2, r, std::string(128, '\xDB').c_str(), 0x0E);
  f.cursor_visible = true;  // left where the pattern ends
  f.cursor_col = 129;
  f.cursor_row = 22;
  s.show(f);
  EXPECT_NE(s.term.row_text(1).find("Mode 50h Text 16 colors.   Press any key to continue..."), std::string::npos)
      << s.all();
  ASSERT_FALSE(s.term.osc.empty());
  EXPECT_EQ(s.term.osc.back(), "2;autotest 16/33 — 50h — waiting for a key — Shift+arrows pan");
  const int title_at = static_cast<int>(s.term.row_text(1).find("Mode"));
  EXPECT_TRUE(s.renderer.pan(1, 0));
  s.flush();
  EXPECT_EQ(static_cast<int>(s.term.row_text(1).find("Mode")), title_at - 20) << s.all();
  EXPECT_EQ(s.term.row_text(12).substr(0, 3), "◀");
  EXPECT_TRUE(s.renderer.pan(1, 0));
  EXPECT_TRUE(s.renderer.pan(1, 0));  // at the right edge: held there
  s.flush();
  EXPECT_TRUE(s.term.row_text(22).ends_with("█  ")) << s.all();  // the pattern's end, and two blanks
  // The same screen again (a blink, a new wait): the view stays.
  s.show(f);
  EXPECT_EQ(s.term.row_text(1).find("Mode"), std::string::npos);
  // A new screen: the view follows its words again.
  put_text(f, 26, 1, "                                                        ", 0x07);
  put_text(f, 2, 1, "Next", 0x07);
  s.show(f);
  EXPECT_EQ(s.term.row_text(1).substr(0, 4), "Next") << s.all();
  // Down pans one row of the one hidden; across there is nothing hidden
  // on an 80-column screen: the arrow is the program's.
  emu::Frame rows = numbered_rows(3);
  s.show(rows);
  EXPECT_FALSE(s.renderer.pan(1, 0));
  EXPECT_TRUE(s.renderer.pan(0, 1));
  s.flush();
  EXPECT_EQ(s.term.row_text(0).substr(0, 7), "  row 1") << s.all();
  Screen whole(80, 25);
  whole.show(rows);
  EXPECT_FALSE(whole.renderer.pan(0, 1));
  EXPECT_FALSE(whole.renderer.partial_view());
}

TEST(Viewport, TheStatusLineTakesASpareRowElseTheTitle) {
  const std::string status = "vtu — mode 03h 720x400 — 31.5 kHz / 70 Hz — VGA monitor: in range — waiting for a key";
  {
    Screen s(100, 26);
    s.renderer.set_status(status);
    s.show(numbered_rows(3));
    EXPECT_EQ(s.term.row_text(25), " " + status + std::string(100 - 1 - 85, ' '));
    EXPECT_EQ(s.term.at(1, 25).bg, (emu::Rgb{0x00, 0xAA, 0xAA}));
    EXPECT_TRUE(s.term.osc.empty());
    EXPECT_EQ(s.term.row_text(0).substr(10, 7), "  row 0");  // the screen above it, whole
  }
  {
    Screen s(80, 25);
    s.renderer.set_status(status);
    s.show(numbered_rows(3));
    EXPECT_EQ(s.term.row_text(24).substr(0, 8), "  row 24");
    ASSERT_EQ(s.term.osc.size(), 1u);
    EXPECT_EQ(s.term.osc[0], "2;" + status);
    // The terminal's own title is saved first, once.
    ASSERT_EQ(s.term.title_ops.size(), 1u);
    EXPECT_EQ(s.term.title_ops[0], "22;2");
    EXPECT_TRUE(s.renderer.title_saved());
    s.renderer.set_status("vtu — the next");
    s.flush();
    EXPECT_EQ(s.term.osc.back(), "2;vtu — the next");
    EXPECT_EQ(s.term.title_ops.size(), 1u);
  }
}

// Two columns a character: letters, digits and signs in their full-width
// forms, so that words read as words, not letter-spaced; lines run on
// through the right half.
TEST(Viewport, FortyColumnsTakeTwoTerminalColumnsACharacterWhenThereIsRoom) {
  emu::Frame f = text_frame(40, 25, 0x07);
  f.mode = 0x01;
  put_text(f, 0, 2, "Mode 01h", 0x1E);
  put_text(f, 0, 3, "\xC9\xCD\xBB", 0x07);
  struct Case {
    int cols;
    std::string row2, row3;
  };
  const Case cases[] = {{80, "Ｍｏｄｅ  ０１ｈ", "╔═══╗ "}, {60, "Mode 01h", "╔═╗"}};
  for (const Case& c : cases) {
    Screen s(c.cols, 25);
    s.show(f);
    const int left = c.cols == 80 ? 0 : 10;
    EXPECT_EQ(s.term.row_text(2).substr(left, c.row2.size()), c.row2) << c.cols;
    EXPECT_EQ(s.term.row_text(3).substr(left * 1, c.row3.size()), c.row3) << c.cols;
    EXPECT_EQ(s.term.at(left, 2).fg, ega_colours()[14]) << c.cols;
    EXPECT_EQ(s.term.at(left + 1, 2).bg, ega_colours()[1]) << c.cols;  // the right half in the paper's colour
    EXPECT_EQ(s.term.right_half(left + 1, 2), c.cols == 80) << c.cols;
  }
}

// The timing notice over a 40-column screen cuts into a wide character:
// the character goes for the while, and comes back whole with the rest.
TEST(Viewport, ANoticeOverWideCharactersPutsThemBackWhole) {
  emu::Frame f = text_frame(40, 25, 0x07);
  f.mode = 0x01;
  f.timing.horizontal_khz = 31.5;
  f.timing.vertical_hz = 70;
  for (int r = 0; r < 25; ++r) put_text(f, 0, r, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", 0x07);
  Renderer renderer(symbols(), nullptr);
  renderer.set_notice_time(std::chrono::seconds(2));
  FakeTerminal term(80, 25);
  renderer.resize(80, 25);
  auto flush = [&] {
    std::string bytes;
    renderer.flush(bytes);
    term.feed(bytes);
  };
  const Renderer::Clock::time_point t0{};
  renderer.show(f, t0);
  flush();
  const std::string row = term.row_text(2);
  EXPECT_NE(row.find("│"), std::string::npos) << term.screen_text();  // the notice's frame
  EXPECT_EQ(term.controls, 0);
  renderer.expire(t0 + std::chrono::seconds(3));
  flush();
  for (int r = 0; r < 25; ++r)
    EXPECT_EQ(term.row_text(r), "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ０１２３４５６７８９ａｂｃｄ")
        << "row " << r;
}

}  // namespace
}  // namespace host::term
