#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/program_values.h"
#include "emu/frame.h"
#include "emu/heap.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "harness/testing/test_pc.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "ui/window.h"

namespace {

constexpr int16_t kStopped = -99;  // the key script ran out inside menu_run
constexpr int kRows = 33;

// 33 rows of the same width in a window with a two-row header and 13 list
// rows, like the mode list. Rows 0, 10-14 and 32 are disabled; row 20 runs
// an action that rewrites row 21 and disables row 22.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::bind(&pc.machine());
    vtu::screen_columns = 80;
    platform::con_text_mode(3);
    for (int i = 0; i < kRows; ++i) {
      std::snprintf(texts[i], sizeof texts[i], "ROW %02d    ", i);
      bool disabled = i == 0 || (i >= 10 && i <= 14) || i == 32;
      items.push_back({texts[i], nullptr, static_cast<int16_t>(disabled ? 0 : 1), nullptr, nullptr, nullptr});
    }
    items[20].action = &MenuTest::action;
    items.push_back({nullptr, nullptr, 0, nullptr, nullptr, nullptr});
    actions.clear();
    window = vtu::window_create(5, 5, 7, 20, 20, 2, 0x0F00, "LIST", 15, 2, 0x2000);
    platform::con_text_color(15);
    platform::con_text_background(2);
  }
  void TearDown() override {
    vtu::menu_free(menu);
    vtu::window_destroy(window);
    emu::bind(nullptr);
    vtu::screen_columns = 0;
  }

  static void action(int16_t index, vtu::Menu* m) {
    actions.push_back(index);
    m->items[21].text = "CHANGED   ";
    m->items[22].enabled = 0;
    vtu::set_cursor_shape(11, 12);  // as a nested menu leaves it
  }

  void make(int16_t list_row) { menu = vtu::menu_create(items.data(), 15, 2 + list_row, 14); }

  int16_t run(const std::string& keys) {
    std::vector<uint16_t> parsed;
    std::string error;
    EXPECT_TRUE(emu::parse_key_script(keys, &parsed, &error)) << error;
    pc.machine().keyboard().push(parsed);
    try {
      return vtu::menu_run(menu, window, "HEADER", 0);
    } catch (const emu::KeysExhausted&) {
      return kStopped;
    }
  }

  static std::string repeat(const std::string& key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key + " ";
    return s;
  }
  static uint16_t cell(int col, int row) {
    return platform::peek16(0xB800, static_cast<uint16_t>(((row - 1) * 80 + col - 1) * 2));
  }
  static std::string text(int col, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(cell(col + i, row) & 0xFF);
    return s;
  }
  // List row k (from 0) of the window is screen row 7 + k; texts start at column 6.
  static std::string list_row(int k) { return text(6, 7 + k, 10); }
  static std::string marker() { return text(5, 20, 8); }
  // The list rows shown in the highlight colours (black on light grey).
  static std::vector<int> highlighted() {
    std::vector<int> rows;
    for (int k = 0; k < 13; ++k)
      if ((cell(6, 7 + k) >> 8) == 0x70) rows.push_back(k);
    return rows;
  }

  harness::TestPc pc;
  char texts[kRows][16];
  std::vector<vtu::MenuItem> items;
  vtu::Window* window = nullptr;
  vtu::Menu* menu = nullptr;
  static std::vector<int16_t> actions;
};
std::vector<int16_t> MenuTest::actions;

TEST_F(MenuTest, KeysMoveTheHighlightOverEnabledRowsAndEnterReturnsTheRow) {
  struct Case {
    std::string keys;
    int16_t result;
  };
  const Case cases[] = {
      {"ENTER", 1},
      {"ESC", -1},
      {"UP ENTER", 1},  // the first enabled row: UP does nothing
      {repeat("DOWN", 8) + "ENTER", 9},
      {repeat("DOWN", 9) + "ENTER", 15},  // one press skips rows 10-14
      {repeat("DOWN", 9) + "UP ENTER", 9},
      {repeat("DOWN", 20) + "ENTER", 26},  // scrolling on
      {"END ENTER", 32},                   // END reaches a disabled last row
      {"END UP ENTER", 31},
      {"END UP DOWN ENTER", 31},  // the last enabled row: DOWN does nothing
      {"END " + repeat("UP", 20) + "ENTER", 7},
      {"DOWN DOWN HOME ENTER", 0},        // HOME reaches a disabled first row
      {"DOWN DOWN KP7 ENTER", 0},         // keypad 7 has the scan code of HOME
      {"DOWN LEFT RIGHT ENTER", 2},       // one column: LEFT and RIGHT do nothing
      {"DOWN x 7 TAB F1 PGDN ENTER", 2},  // unknown keys are ignored
      {"DOWN ESC", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    vtu::menu_free(menu);
    make(1);
    EXPECT_EQ(run(c.keys), c.result);
  }
  EXPECT_TRUE(actions.empty());
}

TEST_F(MenuTest, TheListScrollsARowAtATimeAndTheMarkerTellsWhetherMoreFollow) {
  make(1);
  EXPECT_EQ(run(""), kStopped);
  EXPECT_EQ(text(5, 5, 6), "HEADER");
  EXPECT_EQ(list_row(0), "ROW 00    ");
  EXPECT_EQ(list_row(12), "ROW 12    ");
  EXPECT_EQ(cell(6, 7) >> 8, 0x2E);  // a disabled row in the disabled colour
  EXPECT_EQ(cell(6, 8) >> 8, 0x70);
  EXPECT_EQ(highlighted(), std::vector<int>{1});
  EXPECT_EQ(marker(), "==More=>");

  EXPECT_EQ(run(repeat("DOWN", 12)), kStopped);  // from row 1 to row 18
  EXPECT_EQ(list_row(0), "ROW 06    ");
  EXPECT_EQ(list_row(12), "ROW 18    ");
  EXPECT_EQ(highlighted(), std::vector<int>{12});
  EXPECT_EQ(marker(), "==More=>");

  EXPECT_EQ(run("END"), kStopped);
  EXPECT_EQ(list_row(0), "ROW 20    ");
  EXPECT_EQ(list_row(12), "ROW 32    ");
  EXPECT_EQ(highlighted(), std::vector<int>{12});
  EXPECT_EQ(marker(), "==End== ");
  std::vector<uint16_t> at_end;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) at_end.push_back(cell(col, row));

  EXPECT_EQ(run("END"), kStopped);  // END again changes nothing
  std::vector<uint16_t> again;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) again.push_back(cell(col, row));
  EXPECT_EQ(again, at_end);

  EXPECT_EQ(run("HOME"), kStopped);
  EXPECT_EQ(list_row(0), "ROW 00    ");
  EXPECT_EQ(highlighted(), std::vector<int>{0});
  EXPECT_EQ(marker(), "==More=>");
}

TEST_F(MenuTest, AMenuThatFitsShowsTheEndMarkerOnItsLastRow) {
  vtu::Window* small = vtu::window_create(10, 10, 10, 25, 13, 2, 0x0F00, nullptr, 1, 2, 0x2000);
  menu = vtu::menu_create(vtu::main_menu_items, 15, 0, 0);
  pc.machine().keyboard().push(0x4F00);  // END
  EXPECT_THROW(vtu::menu_run(menu, small, nullptr, 0), emu::KeysExhausted);
  EXPECT_EQ(text(11, 10, 12), "MONITOR TYPE");
  EXPECT_EQ(text(11, 11, 12), "MODE TEST   ");
  EXPECT_EQ(cell(11, 11) >> 8, 0x70);
  EXPECT_EQ(text(10, 13, 8), "==End== ");
  vtu::window_destroy(small);
}

TEST_F(MenuTest, TheMenuKeepsItsScrollAndHighlightBetweenRuns) {
  make(1);
  EXPECT_EQ(run("DOWN DOWN ESC"), -1);
  EXPECT_EQ(run("ENTER"), 3);
  EXPECT_EQ(run("END ESC"), -1);
  EXPECT_EQ(run(""), kStopped);
  EXPECT_EQ(list_row(12), "ROW 32    ");
  EXPECT_EQ(highlighted(), std::vector<int>{12});
}

TEST_F(MenuTest, EscClosesTheWindowAndShowsTheCursorAgain) {
  std::vector<uint16_t> before;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) before.push_back(cell(col, row));
  make(1);
  EXPECT_EQ(run("DOWN ESC"), -1);
  std::vector<uint16_t> after;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) after.push_back(cell(col, row));
  EXPECT_EQ(after, before);
  emu::Frame f = pc.machine().render();
  EXPECT_TRUE(f.cursor_visible);
  EXPECT_EQ(f.cursor_start, 11);
  EXPECT_EQ(f.cursor_end, 12);
}

TEST_F(MenuTest, EnterOnARowWithAnActionRunsItAndRepaintsWithTheCursorHidden) {
  make(1);
  EXPECT_EQ(run("END " + repeat("UP", 12) + "ENTER"), kStopped);  // row 20
  EXPECT_EQ(actions, std::vector<int16_t>{20});
  EXPECT_FALSE(pc.machine().render().cursor_visible);
  // Rows 20 to 32 are shown; the action's changes show at once.
  EXPECT_EQ(list_row(0), "ROW 20    ");
  EXPECT_EQ(highlighted(), std::vector<int>{0});
  EXPECT_EQ(list_row(1), "CHANGED   ");
  EXPECT_EQ(cell(6, 7 + 2) >> 8, 0x2E);   // row 22 now disabled
  EXPECT_EQ(run("DOWN DOWN ENTER"), 23);  // DOWN skips the row the action disabled
  EXPECT_EQ(actions, std::vector<int16_t>{20});
}

TEST_F(MenuTest, HintsShowInTheirWindowsWhileTheRowIsHighlighted) {
  items[2].hint = "first hint";
  items[2].hint2 = "second";
  make(1);
  vtu::Window* hint = vtu::window_create(50, 5, 5, 70, 6, 2, 0x0F00, nullptr, 15, 2, 0x2000);
  vtu::Window* hint2 = vtu::window_create(50, 10, 10, 70, 11, 2, 0x0F00, nullptr, 15, 2, 0x2000);
  menu->hint_window = hint;
  menu->hint_window2 = hint2;
  for (int16_t col = 45; col <= 80; ++col)
    for (int16_t row = 1; row <= 15; ++row) vtu::put_cell(0xB2, col, row, 0x0F00, 0x1000);
  std::vector<uint16_t> before;
  for (int col = 45; col <= 80; ++col)
    for (int row = 1; row <= 15; ++row) before.push_back(cell(col, row));
  EXPECT_EQ(run("DOWN"), kStopped);
  EXPECT_EQ(text(50, 5, 10), "first hint");
  EXPECT_EQ(text(50, 10, 6), "second");
  EXPECT_EQ((cell(51, 8) >> 8) & 0x08, 0);  // the first hint window's shadow
  EXPECT_EQ(run("DOWN"), kStopped);
  std::vector<uint16_t> after;
  for (int col = 45; col <= 80; ++col)
    for (int row = 1; row <= 15; ++row) after.push_back(cell(col, row));
  EXPECT_EQ(after, before);
  menu->hint_window = menu->hint_window2 = nullptr;
  vtu::window_destroy(hint);
  vtu::window_destroy(hint2);
}

TEST_F(MenuTest, WithoutMemoryTheMenuIsNotMadeOrPaintsIntoTheCurrentWindow) {
  pc.machine().heap().fail_all(true);
  EXPECT_EQ(vtu::menu_create(items.data(), 15, 3, 14), nullptr);
  pc.machine().heap().fail_all(false);
  pc.machine().keyboard().push(0x1C0D);  // ENTER, never read
  EXPECT_EQ(vtu::menu_run(nullptr, window, "HEADER", 0), -1);
  EXPECT_EQ(pc.machine().keyboard().peek(), 0x1C0D);
  pc.machine().keyboard().clear();

  // The window's saved cells cannot be allocated: the list goes into the
  // text window current now, and ESC closes nothing.
  make(1);
  pc.machine().heap().fail_all(true);
  EXPECT_EQ(run("DOWN ESC"), -1);
  pc.machine().heap().fail_all(false);
  EXPECT_EQ(text(1, 1, 20), "No space for buffer!");
  EXPECT_EQ(text(21, 1, 6), "HEADER");
  EXPECT_EQ(text(2, 5, 10), "ROW 02    ");  // window row 5 of the whole screen
  EXPECT_EQ(cell(2, 5) >> 8, 0x70);
  EXPECT_EQ(text(1, 16, 8), "==More=>");
}

}  // namespace
