// Text through the BIOS in every mode, written once over the memory model's
// operations (memory_model.h): cells in the text modes, glyphs drawn into the
// pixels of the graphics modes, the teletype, the cursor and scrolling.
#include "emu/bios/fonts.h"
#include "emu/bios/memory_model.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"

namespace emu {

// Memory access ----------------------------------------------------------------

void VideoBios::begin_access() { memory_.begin(mode_->timing != nullptr, memory_model(mode_->model).window_base()); }

void VideoBios::end_access() { memory_.end(); }

// Cursor -------------------------------------------------------------------------

void VideoBios::write_cursor_position() {
  if (!is_text(mode_->model)) return;
  const unsigned pos = state_.cursor_row * mode_->cols + state_.cursor_col;
  ports_.crtc_write(0x0E, pos >> 8);
  ports_.crtc_write(0x0F, pos & 0xFF);
}

void VideoBios::set_cursor(uint8_t col, uint8_t row) {
  state_.cursor_col = col;
  state_.cursor_row = row;
  write_cursor_position();
}

// The scan lines go to CRTC 0Ah/0Bh as given; CH bit 5 turns the cursor off.
void VideoBios::set_cursor_shape(uint8_t start, uint8_t end) {
  state_.cursor_start = start;
  state_.cursor_end = end;
  if (!is_text(mode_->model)) return;
  ports_.crtc_write(0x0A, (ports_.crtc_read(0x0A) & 0xC0) | (start & 0x3F));
  ports_.crtc_write(0x0B, (ports_.crtc_read(0x0B) & 0xE0) | (end & 0x1F));
}

// Characters ---------------------------------------------------------------------

// A character at a cell: the cell itself in text, the glyph's rows in the
// pixels of a graphics mode (colour bit 7: XOR).
void VideoBios::put_char(uint8_t ch, uint8_t colour, bool attr_too, int col, int row) {
  DrawContext c{ports_, memory_, *mode_};
  if (is_text(mode_->model)) {
    store_text_cell(c, ch, colour, attr_too, col, row);
    return;
  }
  const MemoryModel& model = memory_model(mode_->model);
  const int h = mode_->char_height;
  const uint8_t* glyph = font_glyph(h, ch);
  for (int y = 0; y < h; ++y) model.write8(c, col * 8, row * h + y, glyph[y], colour);
}

void VideoBios::write_char(uint8_t ch, uint8_t colour, uint16_t count, bool attr_too) {
  int col = state_.cursor_col, row = state_.cursor_row;
  begin_access();
  for (unsigned i = 0; i < count && row < mode_->rows; ++i) {
    put_char(ch, colour, attr_too, col, row);
    if (++col >= mode_->cols) {
      col = 0;
      ++row;
    }
  }
  end_access();
}

// Graphics modes rebuild the glyph rows from the pixels that are not 0 and
// look them up in the font.
uint16_t VideoBios::read_char() {
  begin_access();
  DrawContext c{ports_, memory_, *mode_};
  const int col = state_.cursor_col, row = state_.cursor_row;
  uint16_t result = 0;
  if (is_text(mode_->model)) {
    result = load_text_cell(c, col, row);
  } else {
    const MemoryModel& model = memory_model(mode_->model);
    const int h = mode_->char_height;
    uint8_t rows[16] = {};
    for (int y = 0; y < h; ++y) rows[y] = model.read8(c, col * 8, row * h + y);
    const uint8_t* font = font_table(h);
    for (int code = 0; code < 256; ++code) {
      bool same = true;
      for (int y = 0; y < h && same; ++y) same = font[code * h + y] == rows[y];
      if (same) {
        result = code;
        break;
      }
    }
  }
  end_access();
  return result;
}

// Teletype -----------------------------------------------------------------------

void VideoBios::teletype(uint8_t ch, uint8_t colour) {
  int col = state_.cursor_col, row = state_.cursor_row;
  switch (ch) {
    case 0x07:
      if (machine_.on_bell) machine_.on_bell();
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    default:
      begin_access();
      put_char(ch, colour, false, col, row);
      end_access();
      if (++col >= mode_->cols) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= mode_->rows) {
    // The new bottom line takes the attribute under the cursor (text) or
    // colour 0 (graphics).
    uint8_t attr = 0;
    if (is_text(mode_->model)) {
      begin_access();
      DrawContext c{ports_, memory_, *mode_};
      attr = load_text_cell(c, col, mode_->rows - 1) >> 8;
      end_access();
    }
    scroll(1, true, attr, 0, 0, mode_->rows - 1, mode_->cols - 1);
    row = mode_->rows - 1;
  }
  set_cursor(col, row);
}

// Scrolling ----------------------------------------------------------------------

void VideoBios::scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  scroll(lines, true, attr, top, left, bottom, right);
}

void VideoBios::scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  scroll(lines, false, attr, top, left, bottom, right);
}

// Moves the window's lines (text: rows of cells; graphics: the pixel lines of
// its character rows), then blanks the lines it uncovered in `attr` (the
// colour in graphics).
void VideoBios::scroll(int lines, bool up, uint8_t attr, int top, int left, int bottom, int right) {
  if (bottom >= mode_->rows) bottom = mode_->rows - 1;
  if (right >= mode_->cols) right = mode_->cols - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  const bool text = is_text(mode_->model);
  const int h = text ? 1 : mode_->char_height;  // lines a character row
  const int unit = text ? 1 : 8;                // cells or pixels a column
  const int x = left * unit, count = (right - left + 1) * unit;
  const MemoryModel& model = memory_model(mode_->model);
  begin_access();
  DrawContext c{ports_, memory_, *mode_};
  const int total = height * h, shift = lines * h;
  auto line = [&](int i) { return up ? top * h + i : (bottom + 1) * h - 1 - i; };
  for (int i = 0; i < total - shift; ++i) model.move(c, x, line(i), up ? line(i) + shift : line(i) - shift, count);
  for (int i = total - shift; i < total; ++i) model.fill(c, x, line(i), count, attr);
  end_access();
}

}  // namespace emu
