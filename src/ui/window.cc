#include "ui/window.h"

#include <cstring>
#include <new>

#include "common/program_values.h"
#include "platform/heap.h"
#include "platform/memory.h"

namespace vtu {

// clang-format off
const uint8_t frame_styles[5][8] = {
  // top-left bottom-left top-right bottom-right top  bottom left  right
  {  0x00,    0x00,       0x00,     0x00,        0x00, 0x00,  0x00, 0x00 },  // none
  {  0xDA,    0xC0,       0xBF,     0xD9,        0xC4, 0xC4,  0xB3, 0xB3 },  // single line
  {  0xC9,    0xC8,       0xBB,     0xBC,        0xCD, 0xCD,  0xBA, 0xBA },  // double line
  {  0xD6,    0xD3,       0xB7,     0xBD,        0xC4, 0xC4,  0xBA, 0xBA },  // double sides
  {  0xD5,    0xD4,       0xB8,     0xBE,        0xCD, 0xCD,  0xB3, 0xB3 },  // double top, bottom
};
// clang-format on

namespace {

constexpr uint16_t kTextSegment = 0xB800;
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr uint16_t kTitleAttr = 0x0F00;  // titles are always bright white
constexpr uint16_t kIntensity = 0x0800;  // attribute bit 3 in a cell word
constexpr uint8_t kEsc = 0x1B;

enum FrameSlot { kTopLeft, kBottomLeft, kTopRight, kBottomRight, kTop, kBottom, kLeft, kRight };

bool on_screen(int col, int row) { return col >= 1 && col <= kScreenColumns && row >= 1 && row <= kScreenRows; }

// Shadow cells are addressed with a fixed row length of 80 cells.
void toggle_intensity(int col, int row, bool dim) {
  if (!on_screen(col, row)) return;
  uint16_t offset = static_cast<uint16_t>(((row - 1) * kScreenColumns + col - 1) * 2);
  uint16_t cell = platform::peek16(kTextSegment, offset);
  cell = dim ? (cell & ~kIntensity) : (cell | kIntensity);
  platform::poke16(kTextSegment, offset, cell);
}

// The console keeps foreground (with blink) and background separately.
void select_attribute(uint8_t attr) {
  platform::con_text_color((attr & 0x0F) | ((attr & 0x80) ? 128 : 0));
  platform::con_text_background((attr >> 4) & 0x07);
}

}  // namespace

Window* window_create(int16_t left, int16_t top, int16_t list_top, int16_t right, int16_t bottom, int16_t style,
                      uint16_t frame_attr, const char* title, int16_t text_colour, int16_t back_colour,
                      uint16_t cell_back) {
  void* block = platform::heap_alloc(sizeof(Window));
  if (!block) return nullptr;
  Window* w = new (block) Window{};
  w->left = left;
  w->top = top;
  w->list_top = list_top;
  w->right = right;
  w->bottom = bottom;
  // A style outside 0-4 has no frame.
  const uint8_t* chars = (style >= 0 && style < 5) ? frame_styles[style] : frame_styles[0];
  for (int i = 0; i < 8; ++i) w->frame[i] = chars[i];
  w->frame_attr = frame_attr;
  w->saved_cells = nullptr;
  w->title = title;
  w->flags = 0;
  w->text_colour = text_colour;
  w->back_colour = back_colour;
  w->cell_back = cell_back;
  return w;
}

void window_open(Window* w) {
  if (!w || (w->flags & WINDOW_OPEN)) return;
  std::size_t cells =
      static_cast<std::size_t>(w->right - w->left + 3) * static_cast<std::size_t>(w->bottom - w->top + 3);
  auto* saved = static_cast<uint8_t*>(platform::heap_alloc(cells * 2));
  if (!saved) {
    platform::con_put_string("No space for buffer!");
    return;
  }
  w->saved_cells = saved;
  if (!platform::con_save_rect(w->left - 1, w->top - 1, w->right + 1, w->bottom + 1, saved)) {
    platform::con_put_string("Fail to save text");
  }
  platform::con_get_text_info(&w->saved_state);
  platform::con_window(w->left, w->top, w->right, w->bottom);
  platform::con_clear();
  window_draw_frame(w);
  w->flags |= WINDOW_OPEN;
}

void window_close(Window* w) {
  if (!w || !(w->flags & WINDOW_OPEN)) return;
  if (!platform::con_restore_rect(w->left - 1, w->top - 1, w->right + 1, w->bottom + 1, w->saved_cells)) {
    platform::con_put_string("Fail to restore text");
  }
  platform::heap_free(w->saved_cells);
  w->saved_cells = nullptr;
  w->flags &= ~WINDOW_OPEN;
  const platform::TextInfo& s = w->saved_state;
  platform::con_window(s.winleft, s.wintop, s.winright, s.winbottom);
  platform::con_goto(1, 1);
}

void window_destroy(Window* w) {
  if (!w) return;
  window_close(w);
  w->~Window();
  platform::heap_free(w);
}

void window_shadow(Window* w, int16_t on) {
  if (!w) return;
  bool dim = on == 1;
  // The framed box moved two columns right and one row down, where it falls
  // outside the box: the row under it and the two columns to its right.
  for (int col = w->left + 1; col <= w->right + 3; ++col) toggle_intensity(col, w->bottom + 2, dim);
  for (int row = w->top; row <= w->bottom + 1; ++row) {
    toggle_intensity(w->right + 2, row, dim);
    toggle_intensity(w->right + 3, row, dim);
  }
}

void window_draw_frame(Window* w) {
  if (!w) return;
  if (w->frame[kLeft] == 0 && w->frame[kRight] == 0) return;  // style 0: no frame, no title
  uint16_t attr = w->frame_attr;
  uint16_t back = w->cell_back;
  for (int col = w->left; col <= w->right; ++col) {
    put_cell(w->frame[kTop], col, w->top - 1, attr, back);
    put_cell(w->frame[kBottom], col, w->bottom + 1, attr, back);
  }
  if (w->title) {
    int length = static_cast<int>(std::strlen(w->title));
    int start = (w->left + w->right - length) / 2;
    for (int i = 0; i < length; ++i) {
      put_cell(static_cast<uint8_t>(w->title[i]), start + i, w->top - 1, kTitleAttr, back);
    }
  }
  for (int row = w->top; row <= w->bottom; ++row) {
    put_cell(w->frame[kLeft], w->left - 1, row, attr, back);
    put_cell(w->frame[kRight], w->right + 1, row, attr, back);
  }
  put_cell(w->frame[kTopLeft], w->left - 1, w->top - 1, attr, back);
  put_cell(w->frame[kBottomLeft], w->left - 1, w->bottom + 1, attr, back);
  put_cell(w->frame[kTopRight], w->right + 1, w->top - 1, attr, back);
  put_cell(w->frame[kBottomRight], w->right + 1, w->bottom + 1, attr, back);
}

void put_cell(uint16_t ch, int16_t col, int16_t row, uint16_t attr, uint16_t back) {
  // A frame cell that would fall off the screen (a window touching its edge)
  // is left out rather than written into the neighbouring row.
  if (!on_screen(col, row)) return;
  uint16_t offset = static_cast<uint16_t>(((row - 1) * screen_columns + col - 1) * 2);
  platform::poke16(kTextSegment, offset, static_cast<uint16_t>(ch | attr | back));
}

void print_escaped(const char* text) {
  if (!text) return;
  platform::TextInfo info;
  platform::con_get_text_info(&info);
  uint8_t remembered = info.attribute;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    if (*p == kEsc && p[1] != 0) {
      uint8_t b = p[1];
      select_attribute(b == 0xFF ? remembered : b);
      p += 2;
      if (!*p) break;
      platform::con_put_char(*p++);  // the character after an escape is always text
      continue;
    }
    platform::con_put_char(*p++);
  }
  select_attribute(remembered);
}

}  // namespace vtu
