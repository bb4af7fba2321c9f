/*
 * Checks the framed text windows by their effect on an emulated PC's colour text page. A fixture
 * binds a fresh machine for each test, and its helpers read cells back from segment B800h. The
 * tests paint a known screen, create, open and close windows, then compare single cells or a
 * snapshot of the whole page. The rest covers the console state a window hands back, the shadow,
 * escaped text, and what happens when the screen edge or the heap gets in the way.
 */
#include "ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program_values.h"
#include "emu/heap.h"
#include "emu/machine.h"
#include "harness/testing/test_pc.h"
#include "platform/console.h"
#include "platform/memory.h"

namespace {

using vtu::Window;

// A machine bound to the platform interfaces, in text mode 03h, with the row
// length the interactive mode uses.
class WindowTest : public ::testing::Test {
 protected:
  // The machine has to be bound first, because the mode set goes through the platform interface to
  // whichever machine is bound.
  void SetUp() override {
    emu::bind(&pc.machine());
    vtu::screen_columns = 80;
    platform::con_text_mode(3);
  }
  // Runs before the fixture's members are destroyed, so the platform is unbound while the machine
  // still exists. Resetting the column count keeps it from leaking into a later test.
  void TearDown() override {
    emu::bind(nullptr);
    vtu::screen_columns = 0;
  }

  // Columns and rows count from 1, as in the console library, and each cell takes two bytes.
  // cell(2, 4) reads offset (3 * 80 + 1) * 2 = 482. The low byte is the character, the high byte
  // the attribute.
  static uint16_t cell(int col, int row) {
    return platform::peek16(0xB800, static_cast<uint16_t>(((row - 1) * 80 + col - 1) * 2));
  }
  // Row by row, so cell (col, row) sits at index (row - 1) * 80 + col - 1; the shadow test relies
  // on this order.
  static std::vector<uint16_t> screen() {
    std::vector<uint16_t> cells;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) cells.push_back(cell(col, row));
    return cells;
  }
  // Drops the attributes. A length that runs past column 80 continues in the next row.
  static std::string text(int col, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(cell(col + i, row) & 0xFF);
    return s;
  }
  // The main screen's background: the shade in bright white on blue.
  static void shade_screen() {
    // Each cell becomes 0xB2 | 0x0F00 | 0x1000 = 0x1FB2, the value the tests expect wherever a
    // window must not have drawn.
    for (int16_t col = 1; col <= 80; ++col)
      for (int16_t row = 1; row <= 25; ++row) vtu::put_cell(0xB2, col, row, 0x0F00, 0x1000);
  }
  // The console's text window: left, top, right, bottom.
  static std::vector<int> text_window(const platform::TextInfo& info) {
    return {info.winleft, info.wintop, info.winright, info.winbottom};
  }
  // The inside is columns 10-25 and rows 10-13, so the frame lies one cell further out, on columns
  // 9 and 26 and rows 9 and 14.
  static Window* menu_box(const char* title = nullptr, int16_t style = 2) {
    return vtu::window_create(10, 10, 10, 25, 13, style, 0x0F00, title, 1, 2, 0x2000);
  }

  harness::TestPc pc;
};

TEST_F(WindowTest, FrameCornersEdgesAndTitleGoStraightIntoTheTextPage) {
  shade_screen();
  // The title has 12 characters and starts at column (3 + 77 - 12) / 2 = 34. It therefore ends at
  // column 45, and the top edge resumes at 46.
  Window* w = vtu::window_create(3, 5, 7, 77, 14, 2, 0x0F00, "MONITOR TYPE", 15, 2, 0x2000);
  ASSERT_NE(w, nullptr);
  vtu::window_open(w);
  EXPECT_EQ(cell(2, 4), 0x2FC9);   // top-left
  EXPECT_EQ(cell(78, 4), 0x2FBB);  // top-right
  EXPECT_EQ(cell(2, 15), 0x2FC8);  // bottom-left
  EXPECT_EQ(cell(78, 15), 0x2FBC);
  EXPECT_EQ(cell(3, 4), 0x2FCD);
  EXPECT_EQ(cell(33, 4), 0x2FCD);  // the edge runs up to the title
  EXPECT_EQ(cell(3, 15), 0x2FCD);
  EXPECT_EQ(cell(2, 5), 0x2FBA);
  EXPECT_EQ(cell(78, 14), 0x2FBA);
  EXPECT_EQ(text(34, 4, 12), "MONITOR TYPE");
  EXPECT_EQ(cell(34, 4) & 0xFF00, 0x2F00);
  EXPECT_EQ(cell(46, 4), 0x2FCD);
  EXPECT_EQ(cell(1, 4), 0x1FB2);  // outside the frame nothing changed
  EXPECT_EQ(cell(79, 15), 0x1FB2);
  vtu::window_destroy(w);
}

TEST_F(WindowTest, EveryStyleDrawsItsEightCharacters) {
  struct Case {
    int16_t style;
    uint8_t tl, bl, tr, br, top, bottom, left, right;
  };
  // Style 0 is left out because it draws no frame; it has its own test below.
  const Case cases[] = {
      {1, 0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
      {2, 0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
      {3, 0xD6, 0xD3, 0xB7, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA},
      {4, 0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    // No title, so column 15 of the top row shows the edge character.
    Window* w = menu_box(nullptr, c.style);
    vtu::window_open(w);
    EXPECT_EQ(cell(9, 9) & 0xFF, c.tl);
    EXPECT_EQ(cell(9, 14) & 0xFF, c.bl);
    EXPECT_EQ(cell(26, 9) & 0xFF, c.tr);
    EXPECT_EQ(cell(26, 14) & 0xFF, c.br);
    EXPECT_EQ(cell(15, 9) & 0xFF, c.top);
    EXPECT_EQ(cell(15, 14) & 0xFF, c.bottom);
    EXPECT_EQ(cell(9, 11) & 0xFF, c.left);
    EXPECT_EQ(cell(26, 11) & 0xFF, c.right);
    vtu::window_destroy(w);
  }
}

TEST_F(WindowTest, TitleStartsAtHalfOfLeftPlusRightMinusLengthRoundedDown) {
  struct Case {
    const char* title;
    int16_t left, right;
    int first;
  };
  const Case cases[] = {
      {"AB", 3, 10, 5},    // (13 - 2) / 2 = 5.5
      {"ABC", 3, 10, 5},   // (13 - 3) / 2 = 5
      {"ABCD", 3, 10, 4},  // (13 - 4) / 2 = 4.5
      {"X", 10, 20, 14},   // (30 - 1) / 2 = 14.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    shade_screen();
    Window* w = vtu::window_create(c.left, 5, 5, c.right, 8, 1, 0x0E00, c.title, 1, 2, 0x4000);
    vtu::window_open(w);
    int length = static_cast<int>(std::string(c.title).size());
    EXPECT_EQ(text(c.first, 4, length), c.title);
    EXPECT_EQ(cell(c.first - 1, 4), 0x4EC4);  // the top edge on both sides
    EXPECT_EQ(cell(c.first + length, 4), 0x4EC4);
    EXPECT_EQ(cell(c.first, 4) & 0xFF00, 0x4F00);  // titles are bright white
    vtu::window_destroy(w);
  }
}

TEST_F(WindowTest, OpenClearsTheInsideAndCloseRestoresTheScreenExactly) {
  shade_screen();
  // One cell unlike the rest, inside the future window, so that refilling with the uniform shade
  // could not pass for a restore.
  vtu::put_cell('Q', 12, 11, 0x0700, 0x4000);
  const std::vector<uint16_t> before = screen();
  platform::con_text_color(15);
  platform::con_text_background(2);
  Window* w = menu_box();
  vtu::window_open(w);
  // The window was created with text colour 1 on 2, which would give attribute 0x21; 0x2F shows
  // that the console's current colours are used.
  EXPECT_EQ(cell(12, 11), 0x2F20);  // cleared in the colours selected before opening
  EXPECT_EQ(w->flags & vtu::WINDOW_OPEN, vtu::WINDOW_OPEN);
  platform::con_put_string("inside");
  EXPECT_EQ(text(10, 10, 6), "inside");
  vtu::window_close(w);
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(w->saved_cells, nullptr);
  EXPECT_EQ(w->flags & vtu::WINDOW_OPEN, 0);
  vtu::window_destroy(w);
}

TEST_F(WindowTest, NestedWindowsClosedInReverseOrderRestoreTheFirstScreen) {
  shade_screen();
  const std::vector<uint16_t> before = screen();
  platform::con_text_color(15);  // the shadow falls on bright cells only
  platform::con_text_background(2);
  Window* outer = vtu::window_create(3, 5, 7, 77, 14, 2, 0x0F00, "OUTER", 15, 2, 0x2000);
  Window* middle = vtu::window_create(18, 12, 12, 35, 22, 2, 0x0F00, nullptr, 15, 2, 0x2000);
  Window* inner = vtu::window_create(30, 18, 18, 60, 22, 1, 0x0E00, "IN", 15, 4, 0x4000);
  vtu::window_open(outer);
  platform::con_put_string("outer text");
  const std::vector<uint16_t> with_outer = screen();
  // The shadow lies outside the frame, so the window's own save does not cover it: it is switched
  // on before opening and off after closing. Switching off sets the intensity bit in every shadow
  // cell, which restores the screen exactly only if all of them were bright before.
  vtu::window_shadow(middle, 1);
  vtu::window_open(middle);
  platform::con_put_string("middle text");
  vtu::window_open(inner);
  platform::con_put_string("inner text");
  // The inner window saved cells of the middle one and of its dimmed shadow. Closing it later
  // would put those stale cells back over the restored screen.
  vtu::window_close(inner);
  vtu::window_close(middle);
  vtu::window_shadow(middle, 0);
  EXPECT_EQ(screen(), with_outer);
  vtu::window_close(outer);
  EXPECT_EQ(screen(), before);
  for (Window* w : {inner, middle, outer}) vtu::window_destroy(w);
  // Counts blocks on the emulated heap: both the window records and their saved cells must be
  // gone.
  EXPECT_EQ(pc.machine().heap().live_blocks(), 0u);
}

TEST_F(WindowTest, OpeningAnOpenWindowNeitherRedrawsNorSavesAgain) {
  shade_screen();
  const std::vector<uint16_t> before = screen();
  Window* w = menu_box();
  vtu::window_open(w);
  platform::con_put_string("kept");
  uint8_t* saved = w->saved_cells;
  unsigned allocations = pc.machine().heap().count();
  // A second save would take the window's own contents for the screen beneath, and closing could
  // no longer bring the old screen back.
  vtu::window_open(w);
  EXPECT_EQ(text(10, 10, 4), "kept");
  EXPECT_EQ(w->saved_cells, saved);
  EXPECT_EQ(pc.machine().heap().count(), allocations);
  vtu::window_close(w);
  EXPECT_EQ(screen(), before);
  vtu::window_close(w);  // closing a closed window changes nothing
  EXPECT_EQ(screen(), before);
  vtu::window_destroy(w);
}

TEST_F(WindowTest, StyleZeroDrawsNoFrameButSavesTheBorderRing) {
  shade_screen();
  const std::vector<uint16_t> before = screen();
  Window* w = vtu::window_create(10, 10, 10, 25, 13, 0, 0x0F00, "NO TITLE", 1, 2, 0x2000);
  vtu::window_open(w);
  EXPECT_EQ(cell(9, 9), 0x1FB2);
  EXPECT_EQ(cell(17, 9), 0x1FB2);  // where a title would be
  EXPECT_EQ(cell(26, 14), 0x1FB2);
  // The frame is not drawn, yet its ring belongs to the saved rectangle, so these marks must
  // vanish on closing.
  vtu::put_cell('#', 9, 9, 0x0F00, 0x4000);  // scribble on the ring
  vtu::put_cell('#', 26, 14, 0x0F00, 0x4000);
  vtu::window_close(w);
  EXPECT_EQ(screen(), before);
  vtu::window_destroy(w);
}

TEST_F(WindowTest, CloseGivesBackThePreviousTextWindowWithTheCursorAtItsCorner) {
  platform::con_window(5, 3, 70, 20);
  platform::con_goto(7, 4);
  platform::con_text_color(14);
  platform::con_text_background(1);
  Window* w = menu_box();
  vtu::window_open(w);
  platform::TextInfo info;
  platform::con_get_text_info(&info);
  EXPECT_EQ(text_window(info), (std::vector<int>{10, 10, 25, 13}));
  platform::con_text_color(4);
  platform::con_text_background(7);
  vtu::window_close(w);
  platform::con_get_text_info(&info);
  EXPECT_EQ(text_window(info), (std::vector<int>{5, 3, 70, 20}));
  // The cursor position is relative to the text window. It comes back at the corner, not at the
  // (7, 4) set before opening.
  EXPECT_EQ(info.curx, 1);
  EXPECT_EQ(info.cury, 1);
  EXPECT_EQ(info.attribute, 0x74);  // the colours last selected stay
  vtu::window_destroy(w);
}

TEST_F(WindowTest, AWindowAtTheScreenEdgeReportsItCannotSaveOrRestore) {
  shade_screen();
  // With left = 1 the frame's left edge falls in column 0, off the screen, so the framed rectangle
  // cannot be saved. Unlike a failed allocation, this still opens the window.
  Window* w = vtu::window_create(1, 3, 3, 20, 6, 2, 0x0F00, nullptr, 1, 2, 0x2000);
  vtu::window_open(w);
  EXPECT_EQ(text(1, 1, 17), "Fail to save text");
  EXPECT_EQ(w->flags & vtu::WINDOW_OPEN, vtu::WINDOW_OPEN);
  EXPECT_EQ(cell(21, 2), 0x2FBB);
  EXPECT_EQ(cell(1, 2), 0x2FCD);
  // Column 0 of row 4 would have cell index 3 * 80 - 1 = 239, which is column 80 of row 3.
  EXPECT_EQ(cell(80, 3), 0x1FB2);  // the left edge is not wrapped into the row above
  EXPECT_EQ(cell(80, 1), 0x1FB2);
  vtu::window_close(w);
  // The message starts at the window's cursor, the inside's top left corner (1, 3), and its 20
  // characters just fill that row.
  EXPECT_EQ(text(1, 3, 20), "Fail to restore text");
  EXPECT_EQ(cell(21, 2), 0x2FBB);  // nothing was put back
  vtu::window_destroy(w);
}

TEST_F(WindowTest, ShadowDimsTheCellsRightAndBelowAndOffBrightensThem) {
  shade_screen();
  vtu::put_cell('n', 27, 12, 0x0700, 0x1000);  // a normal-intensity cell under the shadow
  const std::vector<uint16_t> before = screen();
  Window* w = menu_box();
  // The window is never opened here; the shadow depends only on its rectangle.
  vtu::window_shadow(w, 1);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // For the inside 10-25 by 10-13, the shadow is row bottom + 2 from left + 1 to right + 3,
      // and the columns right + 2 and right + 3 from top to bottom + 1.
      bool shadowed = (row == 15 && col >= 11 && col <= 28) || ((col == 27 || col == 28) && row >= 10 && row <= 14);
      uint16_t was = before[(row - 1) * 80 + col - 1];
      // 0x0800 is the foreground intensity bit: 0x1FB2 becomes 0x17B2, while the 'n' at 0x176E
      // already has it clear and stays.
      uint16_t want = shadowed ? (was & ~0x0800) : was;
      ASSERT_EQ(cell(col, row), want) << "column " << col << " row " << row;
    }
  }
  vtu::window_shadow(w, 0);
  std::vector<uint16_t> after = before;
  // Switching off does not remember which cells were dim, so the 'n' ends up bright, 0x1F6E.
  after[(12 - 1) * 80 + 27 - 1] = 0x1F00 | 'n';
  EXPECT_EQ(screen(), after);
  vtu::window_destroy(w);
}

TEST_F(WindowTest, PrintEscapedSwitchesAttributesAndRestoresTheFirstOne) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint16_t> cells;  // from the cursor on
  };
  // ESC takes the next byte as the attribute, and 0xFF there means the one in force at the start.
  // The literals are split because a hex escape would swallow a following B, C or D as another
  // digit.
  const Case cases[] = {
      {"escape then back to the remembered attribute",
       "A\x1B\x4E"
       "B\x1B\xFF"
       "C",
       {0x2F41, 0x4E42, 0x2F43}},
      {"the character after an escape is text even when it is ESC",
       "\x1B\x1B\x1B"
       "D",
       {0x1B1B, 0x1B44}},
      {"an ESC at the very end is written", "E\x1B", {0x2F45, 0x2F1B}},
      {"an escape at the very end ends the output", "F\x1B\x4E", {0x2F46, 0x2F20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::con_text_color(15);
    platform::con_text_background(2);
    // Clearing puts the cursor at (1, 1) and leaves blanks of 0x2F20, the value the last case
    // expects after its F.
    platform::con_clear();
    vtu::print_escaped(c.text.c_str());
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(cell(static_cast<int>(i) + 1, 1), c.cells[i]) << "cell " << i;
    }
    platform::TextInfo info;
    platform::con_get_text_info(&info);
    EXPECT_EQ(info.attribute, 0x2F);
  }
}

TEST_F(WindowTest, PrintEscapedHonoursLineFeedAndReturnInsideTheWindow) {
  Window* w = menu_box();
  platform::con_text_color(15);
  platform::con_text_background(2);
  vtu::window_open(w);
  vtu::print_escaped("ab\n\rcd");
  EXPECT_EQ(text(10, 10, 2), "ab");
  // The return goes to the window's left edge, column 10, not to column 1 of the screen.
  EXPECT_EQ(text(10, 11, 2), "cd");
  vtu::window_destroy(w);
}

TEST_F(WindowTest, WithoutMemoryNothingIsOpenedAndNothingCrashes) {
  shade_screen();
  // Fixes where the failure message will appear.
  platform::con_goto(5, 20);
  pc.machine().heap().fail_all(true);
  EXPECT_EQ(menu_box(), nullptr);
  pc.machine().heap().fail_all(false);

  // Created while memory is available, so that the next failure hits the buffer for the saved
  // cells and not the window record.
  Window* w = menu_box();
  ASSERT_NE(w, nullptr);
  const std::vector<uint16_t> before = screen();
  pc.machine().heap().fail_all(true);
  vtu::window_open(w);  // no memory for the saved cells
  pc.machine().heap().fail_all(false);
  EXPECT_EQ(w->flags & vtu::WINDOW_OPEN, 0);
  EXPECT_EQ(text(5, 20, 20), "No space for buffer!");
  EXPECT_EQ(cell(9, 9), 0x1FB2);  // no frame
  const std::vector<uint16_t> with_message = screen();
  // The window never opened, so closing must leave even the failure message in place.
  vtu::window_close(w);
  EXPECT_EQ(screen(), with_message);
  vtu::window_destroy(w);

  // The screens pass on what window_create gave them, nullptr included.
  vtu::window_open(nullptr);
  vtu::window_shadow(nullptr, 1);
  vtu::window_draw_frame(nullptr);
  vtu::window_close(nullptr);
  vtu::window_destroy(nullptr);
  vtu::print_escaped(nullptr);
  EXPECT_EQ(screen(), with_message);
  EXPECT_EQ(pc.machine().heap().live_blocks(), 0u);
}

}  // namespace
