/*
 * Runs a scrolling menu on the text console: paints a table of items into a window, moves a
 * highlight with keys read through the BIOS, and returns the chosen index. menu_run loops over
 * showing hints, reading a key, hiding hints and acting on the key. The handlers change the scroll
 * position or highlight and repaint; menu_paint ends in menu_highlight, which recomputes the
 * current index from both. These fields live in Menu, so a later run resumes where the last one
 * ended.
 */
#include "ui/menu.h"

#include <cstring>
#include <new>

#include "platform/console.h"
#include "platform/heap.h"
#include "platform/interrupts.h"

namespace vtu {

// clang-format off
MenuItem main_menu_items[3] = {
  // text            suffix   enabled action   hint     hint2
  { "MONITOR TYPE",  nullptr, 1,      nullptr, nullptr, nullptr },
  { "MODE TEST   ",  nullptr, 1,      nullptr, nullptr, nullptr },
  { nullptr,         nullptr, 0,      nullptr, nullptr, nullptr },
};
// clang-format on

namespace {

// Bit 5 of the start line (0x20) turns the cursor off.
constexpr uint8_t kCursorHiddenStart = 0x20, kCursorHiddenEnd = 0x0F;
constexpr uint8_t kCursorLineStart = 11, kCursorLineEnd = 12;

// The layout of a menu in its window: item width W, columns C, window rows R
// and the first list row F (rows 1 .. F - 1 are the header area).
struct Layout {
  int W, C, R, F;
};

// The first item alone sets the column width, so the items must share one length. A ten-character
// text gives W = 11 with its gap, and a window 16 columns wide then has C = 1.
Layout layout_of(const Menu* m, const Window* w) {
  Layout l{};
  l.W = 1;
  if (m->count > 0) {
    const MenuItem& first = m->items[0];
    l.W = static_cast<int>(std::strlen(first.text)) + (first.suffix ? static_cast<int>(std::strlen(first.suffix)) : 0) +
          1;
  }
  l.C = (w->right - w->left + 1) / l.W;
  if (l.C < 1) l.C = 1;  // a row wider than the window still gets one column
  l.R = w->bottom - w->top + 1;
  l.F = w->list_top - w->top + 1;
  return l;
}

// Row R is kept for the marker, so the list ends at row R - 1. With 33 items in one column, R = 16
// and F = 3, 33 - 0 + 2 > 15 means more follow; at first_shown = 20 the sum is exactly 15 and the
// end is in view.
bool rows_beyond(const Menu* m, const Layout& l) { return m->count - m->first_shown + l.F - 1 > (l.R - 1) * l.C; }

const MenuItem* item_at(const Menu* m, int index) {
  return (index >= 0 && index < m->count) ? &m->items[index] : nullptr;
}

// Function 01h only looks for a key and reports none through the zero flag; function 00h then
// removes it, or the next call would see the same key again.
uint8_t read_scan_code() {
  platform::Regs r;
  do {
    r = platform::Regs{};
    r.ax = 0x0100;
    platform::int86(0x16, r);
  } while (r.zero);
  r = platform::Regs{};
  r.ax = 0x0000;
  platform::int86(0x16, r);
  return r.ah();
}

void leave(Window* window) {
  window_close(window);
  set_cursor_shape(kCursorLineStart, kCursorLineEnd);
}

// Finds the nearest enabled item above, then goes there a row at a time: the bar climbs to the
// first list row before the list scrolls. With none above, nothing changes.
void go_up(Menu* m, Window* w, const Layout& l, int16_t clear) {
  int target = m->current - 1;
  while (target >= 0 && m->items[target].enabled != 1) --target;
  if (target < 0) return;
  for (int steps = m->current - target; steps > 0; --steps) {
    if (m->hl_row > l.F) {
      // This leaves the old bar on screen; the repaint after it draws that item plain again.
      menu_highlight(m, w, m->hl_col, static_cast<int16_t>(m->hl_row - 1));
      menu_paint(m, w, clear);
    } else if (m->first_shown > 0) {
      m->first_shown = static_cast<int16_t>(m->first_shown - l.C);
      menu_paint(m, w, clear);
    }
  }
}

void go_down(Menu* m, Window* w, const Layout& l, int last_row, int16_t clear) {
  int target = m->current + 1;
  while (target < m->count && m->items[target].enabled != 1) ++target;
  if (target >= m->count) return;
  // The step count is fixed before the loop because each repaint updates current. From item 9 to
  // 15 with F = 3 and R = 16, three steps move the bar from row 12 to 15 and three scroll
  // first_shown to 3.
  for (int steps = target - m->current; steps > 0; --steps) {
    if (m->hl_row < last_row && m->hl_row < l.R - 1 && m->current < m->count - l.C) {
      menu_highlight(m, w, m->hl_col, static_cast<int16_t>(m->hl_row + 1));
      menu_paint(m, w, clear);
    } else if (m->hl_row == l.R - 1 && rows_beyond(m, l)) {
      m->first_shown = static_cast<int16_t>(m->first_shown + l.C);
      menu_paint(m, w, clear);
    }
  }
}

void go_home(Menu* m, Window* w, const Layout& l, int16_t clear) {
  m->first_shown = 0;
  m->hl_col = 1;
  m->hl_row = static_cast<int16_t>(l.F);
  menu_paint(m, w, clear);
}

void go_end(Menu* m, Window* w, const Layout& l, int last_col, int last_row, int16_t clear) {
  if (rows_beyond(m, l)) {
    // The row that holds the last item becomes the last list row.
    int table_rows = (m->count + l.C - 1) / l.C;
    // With 33 table rows and 16 - 3 = 13 list rows, the list starts at item 20.
    m->first_shown = static_cast<int16_t>((table_rows - (l.R - l.F)) * l.C);
  }
  m->hl_col = static_cast<int16_t>(last_col);
  m->hl_row = static_cast<int16_t>(last_row);
  menu_paint(m, w, clear);
}

void go_left(Menu* m, Window* w, int16_t clear) {
  if (m->hl_col <= 1) return;
  menu_highlight(m, w, static_cast<int16_t>(m->hl_col - 1), m->hl_row);
  menu_paint(m, w, clear);
}

void go_right(Menu* m, Window* w, const Layout& l, int16_t clear) {
  if (m->count - m->current <= 1 || m->hl_col >= l.C) return;
  menu_highlight(m, w, static_cast<int16_t>(m->hl_col + 1), m->hl_row);
  menu_paint(m, w, clear);
}

// Shows the hints of the highlighted row; tells which hint windows it opened.
void show_hints(Menu* m, bool* opened1, bool* opened2) {
  *opened1 = *opened2 = false;
  const MenuItem* it = item_at(m, m->current);
  if (!it) return;
  if (it->hint && m->hint_window) {
    window_open(m->hint_window);
    window_shadow(m->hint_window, 1);
    print_escaped(it->hint);
    *opened1 = true;
  }
  if (it->hint2 && m->hint_window2) {
    window_open(m->hint_window2);
    print_escaped(it->hint2);
    *opened2 = true;
  }
}

// The shadow lies outside the rectangle that window_close restores, so it is undone separately.
// The windows close in reverse order because each puts back the text window that was current when
// it opened.
void hide_hints(Menu* m, bool opened1, bool opened2) {
  if (opened2) window_close(m->hint_window2);
  if (opened1) {
    window_shadow(m->hint_window, 0);
    window_close(m->hint_window);
  }
}

}  // namespace

Menu* menu_create(MenuItem* items, int16_t colour, int16_t initial_row, int16_t disabled_colour) {
  void* block = platform::heap_alloc(sizeof(Menu));
  if (!block) return nullptr;
  Menu* m = new (block) Menu{};
  m->items = items;
  m->first_shown = 0;
  m->current = 0;
  m->colour = colour;
  m->disabled_colour = disabled_colour;
  m->hl_col = 1;
  // initial_row counts from 0 at the window's top, header included: 3 becomes row 4, which is item
  // 1 when F = 3. The first paint sets current to match.
  m->hl_row = static_cast<int16_t>(initial_row + 1);
  int16_t count = 0;
  if (items) {
    while (items[count].text) ++count;
  }
  m->count = count;
  m->hint_window = nullptr;
  m->hint_window2 = nullptr;
  return m;
}

// Frees only the Menu block; the item table and hint windows stay with the caller.
void menu_free(Menu* menu) {
  if (!menu) return;
  menu->~Menu();
  platform::heap_free(menu);
}

int16_t menu_run(Menu* menu, Window* window, const char* header, int16_t clear) {
  if (!menu || !window) return -1;  // a menu that could not be made has nothing to show
  Layout l = layout_of(menu, window);
  window_open(window);
  platform::con_text_color(menu->colour);
  platform::con_text_background(menu->colour == 0 ? 5 : window->back_colour);
  if (window->list_top > window->top && header) print_escaped(header);
  set_cursor_shape(kCursorHiddenStart, kCursorHiddenEnd);
  int last_col = menu->count > 0 ? (menu->count - 1) % l.C + 1 : 1;
  int last_row = menu->count > 0 ? (menu->count - 1) / l.C + l.F : l.F;
  if (last_row > l.R - 1) last_row = l.R - 1;
  menu_paint(menu, window, clear);

  for (;;) {
    bool hint1 = false, hint2 = false;
    show_hints(menu, &hint1, &hint2);
    uint8_t scan = read_scan_code();
    // Closing the hints makes the menu's window current again, which the painting below relies on.
    hide_hints(menu, hint1, hint2);
    switch (scan) {
      case kScanEsc: leave(window); return -1;
      case kScanEnter: {
        const MenuItem* it = item_at(menu, menu->current);
        // An action keeps the menu open; it may change items or show the cursor, hence the hiding
        // and repaint. Without one the index is returned even for a disabled item, which HOME and
        // END can reach.
        if (it && it->action) {
          it->action(menu->current, menu);
          set_cursor_shape(kCursorHiddenStart, kCursorHiddenEnd);
          menu_paint(menu, window, clear);
          break;
        }
        leave(window);
        return menu->current;
      }
      case kScanHome: go_home(menu, window, l, clear); break;
      case kScanEnd: go_end(menu, window, l, last_col, last_row, clear); break;
      case kScanUp: go_up(menu, window, l, clear); break;
      case kScanDown: go_down(menu, window, l, last_row, clear); break;
      case kScanLeft: go_left(menu, window, clear); break;
      case kScanRight: go_right(menu, window, l, clear); break;
      default: break;  // other keys do nothing
    }
  }
}

void menu_paint(Menu* menu, Window* window, int16_t clear) {
  if (!menu || !window) return;
  Layout l = layout_of(menu, window);
  if (clear == 1) platform::con_clear();
  int i = menu->first_shown;
  for (int r = l.F; r <= l.R - 1; ++r) {
    for (int c = 1; c <= l.C; ++c) {
      platform::con_goto((c - 1) * l.W + 2, r);
      if (i >= 0 && i < menu->count) {
        const MenuItem& it = menu->items[i];
        platform::con_text_color(it.enabled ? menu->colour : menu->disabled_colour);
        platform::con_put_string(it.text);
        if (it.suffix) platform::con_put_string(it.suffix);
      }
      ++i;
    }
  }
  platform::con_text_color(menu->colour);
  platform::con_goto(1, l.R);
  // Both markers are eight characters long, so either one fully overwrites the other.
  platform::con_put_string(rows_beyond(menu, l) ? "==More=>" : "==End== ");
  menu_highlight(menu, window, menu->hl_col, menu->hl_row);
}

void menu_highlight(Menu* menu, Window* window, int16_t col, int16_t row) {
  if (!menu || !window) return;
  Layout l = layout_of(menu, window);
  menu->hl_col = col;
  menu->hl_row = row;
  // Row 15, column 1 with F = 3, C = 1 and first_shown = 20 gives 12 + 20 + 0 = item 32.
  menu->current = static_cast<int16_t>((row - l.F) * l.C + menu->first_shown + col - 1);
  // The menu's colour becomes the bar's background, so a white menu (15) needs black text.
  platform::con_text_color(menu->colour == 15 ? 0 : 15);
  platform::con_text_background(menu->colour);
  platform::con_goto((col - 1) * l.W + 2, row);
  if (const MenuItem* it = item_at(menu, menu->current)) platform::con_put_string(it->text);
  platform::con_text_color(menu->colour);
  platform::con_text_background(window->back_colour);
}

void set_cursor_shape(uint8_t start, uint8_t end) {
  platform::Regs r;
  r.ax = 0x0100;
  r.cx = static_cast<uint16_t>((start << 8) | end);
  platform::int86(0x10, r);
}

}  // namespace vtu
