/*
 * Keeps a text window and a colour attribute on top of the BIOS state. The cursor lives only in
 * that state, counted from 0, while window and screen coordinates here count from 1, so each call
 * converts on the way in and out. Characters go straight to video memory, but scrolling, clearing
 * and cursor moves go through the BIOS. The window must be set again after a mode change, because
 * its edges are stored here and not derived from the mode.
 */
#include "emu/console.h"

#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu {

int Console::columns() const { return machine_.bios().state().columns; }
int Console::rows() const { return machine_.bios().state().rows; }

// Mode 7 is the monochrome text mode, whose page sits at B0000h; the other modes are taken to use
// the colour page.
uint32_t Console::text_page() const { return machine_.bios().state().mode == 0x07 ? 0xB0000 : 0xB8000; }

// Edges are inclusive, so a single cell is a valid rectangle, while crossed edges are refused.
bool Console::on_screen(int left, int top, int right, int bottom) const {
  return left >= 1 && top >= 1 && left <= right && top <= bottom && right <= columns() && bottom <= rows();
}

void Console::reset() {
  left_ = 1;
  top_ = 1;
  right_ = columns();
  bottom_ = rows();
  attribute_ = normattr_ = 0x07;
}

// If the BIOS refuses the mode, the window still opens to the full size of the mode that stays.
// The attribute is kept.
void Console::text_mode(int mode) {
  machine_.bios().set_mode(static_cast<uint16_t>(mode));
  left_ = 1;
  top_ = 1;
  right_ = columns();
  bottom_ = rows();
}

void Console::window(int left, int top, int right, int bottom) {
  if (!on_screen(left, top, right, bottom)) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  go_to(1, 1);
}

platform::TextInfo Console::text_info() const {
  const BiosState& s = machine_.bios().state();
  platform::TextInfo info;
  info.winleft = static_cast<uint8_t>(left_);
  info.wintop = static_cast<uint8_t>(top_);
  info.winright = static_cast<uint8_t>(right_);
  info.winbottom = static_cast<uint8_t>(bottom_);
  info.attribute = attribute_;
  info.normattr = normattr_;
  info.currmode = static_cast<uint8_t>(s.mode);
  info.screenheight = s.rows;
  info.screenwidth = s.columns;
  // One is added to reach screen coordinates and one more to count from the window's edge: column
  // 12 with left 11 gives 3.
  info.curx = static_cast<uint8_t>(s.cursor_col + 2 - left_);
  info.cury = static_cast<uint8_t>(s.cursor_row + 2 - top_);
  return info;
}

// Bits 0-3 and 7 are replaced and the background in bits 4-6 stays, so 132 over 17h gives 94h.
void Console::text_color(int colour) { attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x8F)); }

void Console::text_background(int colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

// A line count of 0 makes the BIOS blank the whole window in the current attribute.
void Console::clear() {
  machine_.bios().scroll_up(0, attribute_, static_cast<uint8_t>(top_ - 1), static_cast<uint8_t>(left_ - 1),
                            static_cast<uint8_t>(bottom_ - 1), static_cast<uint8_t>(right_ - 1));
  go_to(1, 1);
}

void Console::go_to(int x, int y) {
  int col = left_ + x - 1, row = top_ + y - 1;
  if (x < 1 || y < 1 || col > right_ || row > bottom_) return;
  machine_.bios().set_cursor(static_cast<uint8_t>(col - 1), static_cast<uint8_t>(row - 1));
}

// The next row; at the window's bottom the window scrolls up one line.
void Console::line_feed(int* row) {
  if (*row < bottom_) {
    ++*row;
    return;
  }
  machine_.bios().scroll_up(1, attribute_, static_cast<uint8_t>(top_ - 1), static_cast<uint8_t>(left_ - 1),
                            static_cast<uint8_t>(bottom_ - 1), static_cast<uint8_t>(right_ - 1));
}

// Control characters only move the cursor or ring the bell; a back space erases nothing.
void Console::put_char(int c) {
  const BiosState& s = machine_.bios().state();
  int col = s.cursor_col + 1, row = s.cursor_row + 1;  // screen coordinates
  // A cursor left outside the window (by the BIOS) comes back into it.
  if (col < left_ || col > right_) col = left_;
  // A row snaps to the nearer edge, unlike a column, which restarts at the left from either side.
  if (row < top_) row = top_;
  if (row > bottom_) row = bottom_;
  switch (static_cast<unsigned char>(c)) {
    case '\n': line_feed(&row); break;
    case '\r': col = left_; break;
    case '\a':
      if (machine_.on_bell) machine_.on_bell();
      break;
    case '\b':
      if (col > left_) --col;
      break;
    default: {
      uint32_t at = text_page() + static_cast<uint32_t>(((row - 1) * columns() + col - 1) * 2);
      machine_.vga().mem_write(at, static_cast<uint8_t>(c));
      machine_.vga().mem_write(at + 1, attribute_);
      // The wrap happens as soon as the last column is filled, so a character in the bottom-right
      // cell scrolls the window at once.
      if (++col > right_) {
        col = left_;
        line_feed(&row);
      }
    }
  }
  machine_.bios().set_cursor(static_cast<uint8_t>(col - 1), static_cast<uint8_t>(row - 1));
}

void Console::put_string(const char* text) {
  if (!text) return;
  for (; *text; ++text) put_char(static_cast<unsigned char>(*text));
}

// Stores the character and then the attribute of each cell, row by row. The buffer needs two bytes
// a cell, 12 for a 3 by 2 rectangle.
bool Console::save_rect(int left, int top, int right, int bottom, void* buffer) {
  if (!on_screen(left, top, right, bottom) || !buffer) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      uint32_t at = text_page() + static_cast<uint32_t>(((row - 1) * columns() + col - 1) * 2);
      *out++ = machine_.vga().mem_read(at);
      *out++ = machine_.vga().mem_read(at + 1);
    }
  }
  return true;
}

bool Console::restore_rect(int left, int top, int right, int bottom, const void* buffer) {
  if (!on_screen(left, top, right, bottom) || !buffer) return false;
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      uint32_t at = text_page() + static_cast<uint32_t>(((row - 1) * columns() + col - 1) * 2);
      machine_.vga().mem_write(at, *in++);
      machine_.vga().mem_write(at + 1, *in++);
    }
  }
  return true;
}

}  // namespace emu
