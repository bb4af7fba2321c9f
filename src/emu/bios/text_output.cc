// Text through the BIOS in every mode: cells in the text modes, glyphs drawn
// into the pixels of the graphics modes (CGA interleave, planes through the
// graphics controller, bytes of the 256-colour and direct-colour modes, banked
// past the first 64 KB), the teletype, the cursor and scrolling.
#include <array>

#include "emu/bios/fonts.h"
#include "emu/bios/mode_table.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu {
namespace {

// clang-format off
// The 16 text colours as 8-bit RGB, for the direct-colour modes.
constexpr uint8_t kTextRgb[16][3] = {
  {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
  {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
  {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
  {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// clang-format on

// The bytes of one pixel of colour `colour` (low 4 bits) in a direct model.
std::array<uint8_t, 3> direct_pixel(Model m, uint8_t colour) {
  const uint8_t* c = kTextRgb[colour & 0x0F];
  const unsigned r = c[0], g = c[1], b = c[2];
  if (m == Model::direct24) return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
  const unsigned v = m == Model::direct15 ? (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
                                          : (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0};
}

// Byte address of pixel line `y` in the CGA interleave: even lines from 0000h,
// odd lines from 2000h, 80 bytes a line.
uint32_t cga_line(int y) { return (y & 1) * 0x2000u + (y >> 1) * 80u; }

}  // namespace

// Memory access ----------------------------------------------------------------

uint32_t VideoBios::window_base() const {
  if (mode_->model == Model::mono_text) return 0xB0000;
  if (mode_->model == Model::text || mode_->model == Model::cga4 || mode_->model == Model::cga2) return 0xB8000;
  return 0xA0000;
}

void VideoBios::begin_access() {
  read_bank_ = write_bank_ = -1;
  if (mode_->timing == nullptr) return;
  access_open_ = true;
  saved_gcff_ = gc_read(0xFF);
  gc_write(0xFF, 0x07);
  saved_gc10_ = gc_read(0x10);
  saved_gc11_ = gc_read(0x11);
}

void VideoBios::end_access() {
  if (!access_open_) return;
  access_open_ = false;
  gc_write(0x10, saved_gc10_);
  gc_write(0x11, saved_gc11_);
  gc_write(0xFF, saved_gcff_ == machine_.straps().id ? 0x00 : saved_gcff_);
}

uint8_t VideoBios::vram_read(uint32_t address) {
  if (access_open_) {
    const int bank = static_cast<int>(address >> 16);
    if (bank != read_bank_) {
      gc_write(0x11, 0x80 | bank);
      read_bank_ = bank;
    }
    return vga_.mem_read(0xA0000 + (address & 0xFFFF));
  }
  return vga_.mem_read(window_base() + address);
}

void VideoBios::vram_write(uint32_t address, uint8_t value) {
  if (access_open_) {
    const int bank = static_cast<int>(address >> 16);
    if (bank != write_bank_) {
      gc_write(0x10, 0x80 | bank);
      write_bank_ = bank;
    }
    vga_.mem_write(0xA0000 + (address & 0xFFFF), value);
    return;
  }
  vga_.mem_write(window_base() + address, value);
}

// Cursor -------------------------------------------------------------------------

void VideoBios::write_cursor_position() {
  if (!is_text(mode_->model)) return;
  const unsigned pos = state_.cursor_row * mode_->cols + state_.cursor_col;
  crtc_write(0x0E, pos >> 8);
  crtc_write(0x0F, pos & 0xFF);
}

VideoBios::WriteLogic VideoBios::save_write_logic(bool planar) {
  WriteLogic w;
  w.planar = planar;
  w.seq_index = in(0x3C4);
  w.gc_index = in(0x3CE);
  if (planar) {
    w.map_mask = seq_read(0x02);
    w.enable = gc_read(0x01);
    w.rotate = gc_read(0x03);
    w.gc_mode = gc_read(0x05);
    w.bit_mask = gc_read(0x08);
  }
  return w;
}

void VideoBios::restore_write_logic(const WriteLogic& w) {
  if (w.planar) {
    seq_write(0x02, w.map_mask);
    gc_write(0x01, w.enable);
    gc_write(0x03, w.rotate);
    gc_write(0x05, w.gc_mode);
    gc_write(0x08, w.bit_mask);
  }
  out(0x3C4, w.seq_index);
  out(0x3CE, w.gc_index);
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
  crtc_write(0x0A, (crtc_read(0x0A) & 0xC0) | (start & 0x3F));
  crtc_write(0x0B, (crtc_read(0x0B) & 0xE0) | (end & 0x1F));
}

// Cells and glyphs ---------------------------------------------------------------

void VideoBios::put_cell(uint8_t ch, uint8_t attr, bool attr_too, int col, int row) {
  const uint32_t a = (row * mode_->cols + col) * 2u;
  vram_write(a, ch);
  if (attr_too) vram_write(a + 1, attr);
}

uint16_t VideoBios::cell_at(int col, int row) {
  const uint32_t a = (row * mode_->cols + col) * 2u;
  return vram_read(a) | vram_read(a + 1) << 8;
}

void VideoBios::put_glyph(uint8_t ch, uint8_t colour, int col, int row) {
  const int h = mode_->char_height;
  const uint8_t* glyph = font_glyph(h, ch);
  const bool xor_mode = colour & 0x80;
  const int y0 = row * h;
  const Model m = mode_->model;

  if (m == Model::planar) {
    const WriteLogic saved = save_write_logic(true);
    gc_write(0x01, 0x00);
    gc_write(0x05, 0x00);
    gc_write(0x08, 0xFF);
    gc_write(0x03, xor_mode ? 0x18 : 0x00);
    const uint8_t planes = colour & 0x0F;
    auto rows = [&](uint8_t mask, bool ink) {
      if (mask == 0) return;
      seq_write(0x02, mask);
      for (int y = 0; y < h; ++y) {
        const uint32_t a = static_cast<uint32_t>(y0 + y) * mode_->pitch + col;
        if (xor_mode) vram_read(a);  // loads the latches the XOR combines with
        vram_write(a, ink ? glyph[y] : 0x00);
      }
    };
    rows(planes, true);
    if (!xor_mode) rows(~planes & 0x0F, false);
    restore_write_logic(saved);
    return;
  }

  for (int y = 0; y < h; ++y) {
    const uint8_t bits = glyph[y];
    const int line = y0 + y;
    if (m == Model::cga4) {
      uint16_t v = 0;
      for (int x = 0; x < 8; ++x)
        if (bits & (0x80 >> x)) v |= (colour & 3) << (14 - 2 * x);
      const uint32_t a = cga_line(line) + col * 2;
      const uint8_t hi = v >> 8, lo = v & 0xFF;
      vram_write(a, xor_mode ? vram_read(a) ^ hi : hi);
      vram_write(a + 1, xor_mode ? vram_read(a + 1) ^ lo : lo);
    } else if (m == Model::cga2) {
      const uint32_t a = cga_line(line) + col;
      const uint8_t v = (colour & 1) ? bits : 0;
      vram_write(a, xor_mode ? vram_read(a) ^ v : v);
    } else {
      const int bpp = bytes_per_pixel(m);
      std::array<uint8_t, 3> px{static_cast<uint8_t>(colour & 0x7F), 0, 0};
      if (bpp > 1) px = direct_pixel(m, colour);
      for (int x = 0; x < 8; ++x) {
        const bool on = bits & (0x80 >> x);
        const uint32_t a = static_cast<uint32_t>(line) * mode_->pitch + (col * 8 + x) * bpp;
        for (int k = 0; k < bpp; ++k) {
          if (xor_mode) {
            if (on) vram_write(a + k, vram_read(a + k) ^ px[k]);
          } else {
            vram_write(a + k, on ? px[k] : 0);
          }
        }
      }
    }
  }
}

void VideoBios::write_char(uint8_t ch, uint8_t colour, uint16_t count, bool attr_too) {
  int col = state_.cursor_col, row = state_.cursor_row;
  begin_access();
  for (unsigned i = 0; i < count && row < mode_->rows; ++i) {
    if (is_text(mode_->model))
      put_cell(ch, colour, attr_too, col, row);
    else
      put_glyph(ch, colour, col, row);
    if (++col >= mode_->cols) {
      col = 0;
      ++row;
    }
  }
  end_access();
}

uint16_t VideoBios::read_char() {
  begin_access();
  uint16_t result = 0;
  const int col = state_.cursor_col, row = state_.cursor_row;
  const Model m = mode_->model;
  if (is_text(m)) {
    result = cell_at(col, row);
  } else {
    // Rebuild the glyph rows from the pixels that are not 0, then find them
    // in the font.
    const int h = mode_->char_height;
    uint8_t rows[16] = {};
    const uint8_t gc_index = in(0x3CE);
    const uint8_t read_map = m == Model::planar ? gc_read(0x04) : 0;
    for (int y = 0; y < h; ++y) {
      const int line = row * h + y;
      uint8_t bits = 0;
      if (m == Model::cga4) {
        const uint32_t a = cga_line(line) + col * 2;
        const unsigned v = vram_read(a) << 8 | vram_read(a + 1);
        for (int x = 0; x < 8; ++x)
          if ((v >> (14 - 2 * x)) & 3) bits |= 0x80 >> x;
      } else if (m == Model::cga2) {
        bits = vram_read(cga_line(line) + col);
      } else if (m == Model::planar) {
        for (int p = 0; p < 4; ++p) {
          gc_write(0x04, p);
          bits |= vram_read(static_cast<uint32_t>(line) * mode_->pitch + col);
        }
      } else {
        const int bpp = bytes_per_pixel(m);
        for (int x = 0; x < 8; ++x) {
          const uint32_t a = static_cast<uint32_t>(line) * mode_->pitch + (col * 8 + x) * bpp;
          for (int k = 0; k < bpp; ++k)
            if (vram_read(a + k)) bits |= 0x80 >> x;
        }
      }
      rows[y] = bits;
    }
    if (m == Model::planar) gc_write(0x04, read_map);
    out(0x3CE, gc_index);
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
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      begin_access();
      if (is_text(mode_->model))
        put_cell(ch, 0, false, col, row);
      else
        put_glyph(ch, colour, col, row);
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
      attr = cell_at(col, mode_->rows - 1) >> 8;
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

void VideoBios::scroll(int lines, bool up, uint8_t attr, int top, int left, int bottom, int right) {
  if (bottom >= mode_->rows) bottom = mode_->rows - 1;
  if (right >= mode_->cols) right = mode_->cols - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  if (!is_text(mode_->model)) {
    scroll_graphics(lines, up, attr, top, left, bottom, right);
    return;
  }
  begin_access();
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool blank = up ? from > bottom : from < top;
    for (int c = left; c <= right; ++c) {
      if (blank) {
        put_cell(' ', attr, true, c, row);
      } else {
        const uint16_t cell = cell_at(c, from);
        put_cell(cell & 0xFF, cell >> 8, true, c, row);
      }
    }
  }
  end_access();
}

// Graphics scrolling moves whole pixel lines of the character columns; the
// planes move through the latches (write mode 1), the rest byte by byte.
void VideoBios::scroll_graphics(int lines, bool up, uint8_t colour, int top, int left, int bottom, int right) {
  const Model m = mode_->model;
  const int h = mode_->char_height;
  int bytes_per_char = 1;
  if (m == Model::cga4) bytes_per_char = 2;
  if (m == Model::vga256 || m == Model::packed || bytes_per_pixel(m) > 1) bytes_per_char = 8 * bytes_per_pixel(m);
  auto line_addr = [&](int y) {
    return (m == Model::cga4 || m == Model::cga2) ? cga_line(y) : static_cast<uint32_t>(y) * mode_->pitch;
  };
  const uint32_t first = left * bytes_per_char, last = (right + 1) * bytes_per_char;
  std::array<uint8_t, 3> fill{0, 0, 0};
  if (m == Model::cga4) fill[0] = (colour & 3) * 0x55;
  if (m == Model::cga2) fill[0] = (colour & 1) ? 0xFF : 0x00;
  if (m == Model::vga256 || m == Model::packed) fill[0] = colour;
  if (bytes_per_pixel(m) > 1) fill = direct_pixel(m, colour);
  const int bpp = bytes_per_pixel(m);

  begin_access();
  const WriteLogic saved = save_write_logic(m == Model::planar);
  if (m == Model::planar) {
    seq_write(0x02, 0x0F);
    gc_write(0x01, 0x00);
    gc_write(0x03, 0x00);
    gc_write(0x08, 0xFF);
  }
  const int total = (bottom - top + 1) * h, shift = lines * h;
  for (int i = 0; i < total - shift; ++i) {
    const int y = up ? top * h + i : (bottom + 1) * h - 1 - i;
    const int from = up ? y + shift : y - shift;
    if (m == Model::planar) gc_write(0x05, 0x01);
    for (uint32_t b = first; b < last; ++b) vram_write(line_addr(y) + b, vram_read(line_addr(from) + b));
  }
  if (m == Model::planar) gc_write(0x05, 0x00);
  for (int i = total - shift; i < total; ++i) {
    const int y = up ? top * h + i : (bottom + 1) * h - 1 - i;
    if (m == Model::planar) {
      for (int pass = 0; pass < 2; ++pass) {
        const uint8_t mask = pass == 0 ? (colour & 0x0F) : (~colour & 0x0F);
        if (mask == 0) continue;
        seq_write(0x02, mask);
        for (uint32_t b = first; b < last; ++b) vram_write(line_addr(y) + b, pass == 0 ? 0xFF : 0x00);
      }
    } else {
      for (uint32_t b = first; b < last; ++b) vram_write(line_addr(y) + b, fill[bpp > 1 ? b % bpp : 0]);
    }
  }
  restore_write_logic(saved);
  end_access();
}

}  // namespace emu
