/*
 * Drives the console through the free platform::con_ functions and checks the outcome in video
 * memory, the BIOS state and the reported text information. Each test makes its own MachineFixture
 * first, so window, colours and cursor start from the defaults. Cell values carry the attribute in
 * the high byte and the character in the low byte, which makes 0720h an untouched blank.
 */
#include "emu/console.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/keyboard.h"
#include "emu/testing/machine_fixture.h"
#include "platform/console.h"

namespace emu {
namespace {

using testing::MachineFixture;

platform::TextInfo info() {
  platform::TextInfo t;
  platform::con_get_text_info(&t);
  return t;
}

// The text window: left, top, right, bottom.
std::array<int, 4> text_window(const platform::TextInfo& t) { return {t.winleft, t.wintop, t.winright, t.winbottom}; }

TEST(Console, WritesCellsInTheCurrentAttributeAndMovesTheCursor) {
  MachineFixture pc;
  platform::con_text_color(14);
  platform::con_text_background(1);
  platform::con_goto(3, 2);
  platform::con_put_string("Hi");
  // Background 1 and foreground 14 make attribute 1Eh, and 48h is "H".
  EXPECT_EQ(pc.cell(3, 2), 0x1E48);
  EXPECT_EQ(pc.cell(4, 2), 0x1E69);
  EXPECT_EQ(info().curx, 5);
  EXPECT_EQ(info().cury, 2);
  // The BIOS counts columns from 0, so its 4 is the console's 5.
  EXPECT_EQ(pc.machine().bios().state().cursor_col, 4);
  EXPECT_TRUE(pc.machine().full_screen());
}

TEST(Console, ColoursKeepTheirBits) {
  MachineFixture pc;
  struct Case {
    int fg, bg;
    uint8_t attr;
  };
  const Case cases[] = {
      {15, 2, 0x2F}, {128 + 4, 1, 0x94}, {0, 15, 0x70},  // background keeps three bits
      {7, 0, 0x07},  {14, 9, 0x1E},      {31, 0, 0x0F},  // foreground keeps bits 0-3 and 7
  };
  // The attribute carries over from case to case, so this also shows that each setter clears its
  // old bits, such as bit 7 left by the second case.
  for (const Case& c : cases) {
    platform::con_text_color(c.fg);
    platform::con_text_background(c.bg);
    EXPECT_EQ(info().attribute, c.attr) << c.fg << " on " << c.bg;
  }
  EXPECT_EQ(info().normattr, 0x07);
}

TEST(Console, LineFeedKeepsTheColumnReturnGoesToTheWindowEdge) {
  MachineFixture pc;
  platform::con_window(11, 5, 30, 10);
  // The first line feed leaves the cursor in column 13, where "cd" starts; only the carriage
  // return brings it back to column 11.
  platform::con_put_string("ab\ncd\n\re\bf");
  EXPECT_EQ(pc.text(5, 11, 14), "ab  ");
  EXPECT_EQ(pc.text(6, 11, 14), "  cd");
  EXPECT_EQ(pc.text(7, 11, 14), "f   ");  // the back space went over the "e"
  // The "f" stands in window column 1 of the third row, so the cursor waits in column 2.
  EXPECT_EQ(info().curx, 2);
  EXPECT_EQ(info().cury, 3);
}

TEST(Console, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  MachineFixture pc;
  // Marks around the window show whether a scroll moves cells outside it.
  for (int col = 1; col <= 80; ++col) {
    pc.machine().vga().mem_write(0xB8000 + (3 * 80 + col - 1) * 2, '#');  // row 4, outside the window
    pc.machine().vga().mem_write(0xB8000 + (1 * 80 + col - 1) * 2, '#');  // row 2, inside rows but not columns
  }
  platform::con_text_background(4);
  platform::con_window(5, 1, 9, 3);  // five columns, three rows
  platform::con_put_string("0123456789ABCDEFGHIJ");
  // Four rows of five in three: writing the bottom-right cell wraps and
  // scrolls at once, so two rows went away and the bottom row is blank.
  EXPECT_EQ(pc.text(1, 5, 9), "ABCDE");
  EXPECT_EQ(pc.text(2, 5, 9), "FGHIJ");
  EXPECT_EQ(pc.text(3, 5, 9), "     ");
  // Row 2 keeps its marks on both sides of the window although the columns between them scrolled
  // twice.
  EXPECT_EQ(pc.text(2, 1, 4), "####");
  EXPECT_EQ(pc.text(2, 10, 12), "###");
  EXPECT_EQ(pc.text(4, 1, 80), std::string(80, '#'));
  // The cursor was already waiting at the left of the blank bottom row.
  platform::con_put_char('x');
  EXPECT_EQ(pc.text(3, 5, 9), "x    ");
  EXPECT_EQ(pc.cell(6, 3), 0x4720);  // the scrolled-in line in the current attribute
}

TEST(Console, WindowClearGotoAndInfo) {
  MachineFixture pc;
  platform::con_window(10, 10, 25, 13);
  platform::con_text_color(15);
  platform::con_text_background(2);
  platform::con_put_string("junk");
  platform::con_clear();
  // Opposite corners are checked together with the cell just beyond each, so a clear that is one
  // column too wide or too narrow fails.
  EXPECT_EQ(pc.cell(10, 10), 0x2F20);
  EXPECT_EQ(pc.cell(25, 13), 0x2F20);
  EXPECT_EQ(pc.cell(9, 10), 0x0720);
  EXPECT_EQ(pc.cell(26, 13), 0x0720);
  platform::TextInfo t = info();
  EXPECT_EQ(text_window(t), (std::array<int, 4>{10, 10, 25, 13}));
  EXPECT_EQ(t.curx, 1);
  EXPECT_EQ(t.cury, 1);
  EXPECT_EQ(t.currmode, 3);
  EXPECT_EQ(t.screenwidth, 80);
  EXPECT_EQ(t.screenheight, 25);
  // The window is 16 columns by 4 rows, so this is its last cell and column 17 is the first one
  // refused.
  platform::con_goto(16, 4);
  EXPECT_EQ(info().curx, 16);
  platform::con_goto(17, 1);  // outside the window: ignored
  platform::con_goto(0, 1);
  EXPECT_EQ(info().curx, 16);
  EXPECT_EQ(info().cury, 4);
  platform::con_window(0, 1, 80, 25);  // off the screen: ignored
  platform::con_window(30, 5, 20, 6);
  EXPECT_EQ(info().winleft, 10);
  // Setting the mode again, even the same one, drops the window back to the whole screen.
  platform::con_text_mode(3);
  EXPECT_EQ(text_window(info()), (std::array<int, 4>{1, 1, 80, 25}));
}

TEST(Console, SaveAndRestoreRectanglesOnTheScreenOnly) {
  MachineFixture pc;
  platform::con_text_background(1);
  platform::con_goto(1, 1);
  platform::con_put_string("ABC");
  // Three columns by two rows at two bytes a cell; the filler EEh would reveal a byte that was not
  // stored.
  std::vector<uint8_t> buf(3 * 2 * 2, 0xEE);
  ASSERT_TRUE(platform::con_save_rect(1, 1, 3, 2, buf.data()));
  EXPECT_EQ(buf, (std::vector<uint8_t>{'A', 0x17, 'B', 0x17, 'C', 0x17, ' ', 0x07, ' ', 0x07, ' ', 0x07}));
  platform::con_clear();
  // The target touches the bottom-right corner of the screen, the furthest place a rectangle of
  // this size is accepted.
  ASSERT_TRUE(platform::con_restore_rect(78, 24, 80, 25, buf.data()));
  EXPECT_EQ(pc.text(24, 78, 80), "ABC");
  EXPECT_EQ(pc.cell(80, 24), 0x1743);

  struct Rect {
    int l, t, r, b;
  };
  // One rectangle passes each screen edge by one, and the last two have their edges crossed.
  const Rect off[] = {{0, 1, 3, 2}, {1, 0, 3, 2}, {78, 24, 81, 25}, {78, 24, 80, 26}, {5, 5, 4, 5}, {5, 5, 5, 4}};
  for (const Rect& r : off) {
    // Some of these rectangles cover cell (80,25), so a restore that went ahead would leave the
    // filler EEh there.
    std::vector<uint8_t> b(2 * 100, 0xEE);
    EXPECT_FALSE(platform::con_save_rect(r.l, r.t, r.r, r.b, b.data()))
        << r.l << "," << r.t << "," << r.r << "," << r.b;
    EXPECT_FALSE(platform::con_restore_rect(r.l, r.t, r.r, r.b, b.data())) << r.l << "," << r.t;
  }
  EXPECT_EQ(pc.cell(80, 25), 0x0720);  // the refused restores put nothing there
}

TEST(Console, BellRingsAndReadKeyDoesNotTakeTheScreen) {
  MachineFixture pc;
  int bells = 0;
  pc.machine().on_bell = [&] { ++bells; };
  // The low byte 59h is the character "Y" that the read returns.
  pc.machine().keyboard().push(0x1559);
  EXPECT_EQ(platform::con_read_key(), 'Y');
  EXPECT_FALSE(pc.machine().full_screen());
  platform::con_put_char('\a');
  EXPECT_EQ(bells, 1);
  // The bell rings without writing a cell.
  EXPECT_EQ(pc.cell(1, 1), 0x0720);
}

}  // namespace
}  // namespace emu
