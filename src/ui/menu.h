// The selection menu: rows of a MenuItem table in a Window, moved with the
// cursor keys, chosen with ENTER, left with ESC.
#pragma once
#include <cstdint>
#include "ui/window.h"

namespace vtu {

struct Menu;
using MenuAction = void (*)(int16_t index, Menu* menu);

struct MenuItem {
  const char* text;  // nullptr ends the table
  const char* suffix;
  int16_t enabled;
  MenuAction action;
  const char* hint;
  const char* hint2;
};

struct Menu {
  MenuItem* items;
  int16_t first_shown;
  int16_t current;
  int16_t colour;
  int16_t disabled_colour;
  int16_t hl_col;
  int16_t hl_row;
  int16_t count;
  Window* hint_window;
  Window* hint_window2;
};

// Scan codes of the keys the menu knows.
constexpr uint8_t kScanEsc = 0x01, kScanEnter = 0x1C, kScanHome = 0x47, kScanEnd = 0x4F, kScanUp = 0x48,
                  kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

extern MenuItem main_menu_items[3];

/// A new menu over `items`, or nullptr when the heap is exhausted.
Menu* menu_create(MenuItem* items, int16_t colour, int16_t initial_row, int16_t disabled_colour);
void menu_free(Menu* menu);
/// Runs the key loop; the chosen row's index, or -1 for ESC.
int16_t menu_run(Menu* menu, Window* window, const char* header, int16_t clear);
void menu_paint(Menu* menu, Window* window, int16_t clear);
void menu_highlight(Menu* menu, Window* window, int16_t col, int16_t row);
/// Video BIOS function 01h with CH = start, CL = end.
void set_cursor_shape(uint8_t start, uint8_t end);

}  // namespace vtu
