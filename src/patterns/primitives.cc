#include "patterns/primitives.h"

#include "common/program_values.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace vtu {

namespace {

constexpr uint16_t kGraphicsWindow = 0xA000;
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint8_t kMapMask = 0x02;

void bios_set_cursor(int16_t row, int16_t column) {
  platform::Regs r;
  r.ax = 0x0200;
  r.bx = 0x0000;
  r.dx = static_cast<uint16_t>(((row & 0xFF) << 8) | (column & 0xFF));
  platform::int86(0x10, r);
}

void bios_write_char_attr(uint8_t character, uint8_t attribute) {
  platform::Regs r;
  r.ax = static_cast<uint16_t>(0x0900 | character);
  r.bx = attribute;
  r.cx = 1;
  platform::int86(0x10, r);
}

void bios_write_char(uint8_t character) {
  platform::Regs r;
  r.ax = static_cast<uint16_t>(0x0A00 | character);
  r.bx = 0x000F;
  r.cx = 1;
  platform::int86(0x10, r);
}

void set_map_mask(uint8_t planes) {
  platform::out8(kSequencerIndex, kMapMask);
  platform::out8(kSequencerData, planes);
}

// The running position of a drawing in the 64 KB window and its own bank
// counter. The bank moves on only when a store reaches the end of the window,
// right after that store.
struct WindowCursor {
  uint16_t offset = 0;
  uint8_t bank = 0;

  void next_bank() {
    ++bank;
    select_bank(bank);
    offset = 0;
  }
  // `count` bytes from the cursor on, the bank moving on at each window end.
  void fill(uint8_t value, int count) {
    while (count > 0) {
      const int n = run_before_end(count);
      platform::poke_fill(kGraphicsWindow, offset, value, static_cast<std::size_t>(n));
      count -= n;
      advance(n);
    }
  }
  void copy(const uint8_t* bytes, int count) {
    while (count > 0) {
      const int n = run_before_end(count);
      platform::poke_copy(kGraphicsWindow, offset, bytes, static_cast<std::size_t>(n));
      bytes += n;
      count -= n;
      advance(n);
    }
  }

 private:
  // The bytes of `count` that fit before the window ends.
  int run_before_end(int count) const {
    const int room = 0x10000 - offset;
    return count < room ? count : room;
  }
  void advance(int n) {
    if (offset + n == 0x10000) {
      next_bank();
    } else {
      offset = static_cast<uint16_t>(offset + n);
    }
  }
};

// The stores of one row of pixels: they are the same for every row of a
// ramp, so a row is made once into a buffer of this many pixels and copied.
constexpr int kRowPixels = 1024;
constexpr int kRowBytes = kRowPixels * 3;

// The colour of a hue-ramp pixel and the six edges of the hue circle.
struct Hue {
  int r, g, b;
  int red_max, green_max, blue_max, step;

  void advance() {
    if (r == red_max && g < green_max && b == 0) {
      g += step;  // red -> yellow
    } else if (r > 0 && g == green_max && b == 0) {
      r -= step;  // yellow -> green
    } else if (r == 0 && g == green_max && b < blue_max) {
      b += step;  // green -> cyan
    } else if (r == 0 && g > 0 && b == blue_max) {
      g -= step;  // cyan -> blue
    } else if (r < red_max && g == 0 && b == blue_max) {
      r += step;  // blue -> magenta
    } else if (r == red_max && g == 0 && b > 0) {
      b -= step;  // magenta -> red
    }
  }
};

// The next `count` pixels of the hue circle into `out` as the window holds
// them: two bytes, low first, 5:5:5 when green has 32 levels and 5:6:5 when
// it has 64; or three, blue, green, red.
void make_pixels(Hue& hue, int count, bool three_bytes, bool six_bit_green, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    if (three_bytes) {
      *out++ = static_cast<uint8_t>(hue.b);
      *out++ = static_cast<uint8_t>(hue.g);
      *out++ = static_cast<uint8_t>(hue.r);
    } else {
      *out++ = static_cast<uint8_t>(hue.b + ((hue.g & 0x07) << 5));
      *out++ = six_bit_green ? static_cast<uint8_t>((hue.r << 3) + ((hue.g & 0x38) >> 3))
                             : static_cast<uint8_t>((hue.r << 2) + ((hue.g & 0x18) >> 3));
    }
    hue.advance();
  }
}

// Three-byte pixels in rows of 2048 bytes: a pixel that would not fit before
// the window end (from offset FFFBh on) is dropped, and so is the rest of its
// row, which ends in the next bank. True when the row ended that way.
bool store_padded_pixels(WindowCursor& w, const uint8_t* bytes, int pixels) {
  const int fit = w.offset >= 0xFFFB ? 0 : (0xFFFD - w.offset) / 3;  // from offsets FFFAh and below
  const int stored = fit < pixels ? fit : pixels;
  if (stored > 0) platform::poke_copy(kGraphicsWindow, w.offset, bytes, static_cast<std::size_t>(stored) * 3);
  w.offset = static_cast<uint16_t>(w.offset + stored * 3);
  if (stored == pixels) return false;
  w.next_bank();
  return true;
}

}  // namespace

void set_video_mode(int16_t mode) {
  platform::Regs r;
  if (mode < 0x100) {
    r.ax = static_cast<uint8_t>(mode);  // AH = 00h, AL = mode
  } else {
    r.ax = 0x4F02;
    r.bx = static_cast<uint16_t>(mode);  // bit 15 clear: the BIOS clears video memory
  }
  platform::int86(0x10, r);
}

void select_bank(uint8_t bank) {
  const uint8_t value = bank | 0x80;
  platform::out8(0x3CE, 0xFF);
  platform::out8(0x3CF, 0x07);
  platform::out8(0x3CE, 0x10);
  platform::out8(0x3CF, value);
  platform::out8(0x3CE, 0x11);
  platform::out8(0x3CF, value);
}

int16_t wait_seconds(int16_t seconds) {
  int previous = platform::clock_seconds();
  if (seconds <= 0) return 0;
  // Counts every change of the seconds field, so whole minutes add up too and
  // a wait of a minute or more ends like any other.
  int elapsed = 0;
  while (elapsed < seconds) {
    int now = platform::clock_seconds();
    int change = now - previous;
    if (change < 0) change += 60;  // the minute has wrapped
    elapsed += change;
    previous = now;
  }
  return static_cast<int16_t>(elapsed);
}

bool waits_for_key() { return run_options.test_kind == kTestNone || run_options.delay == kDelayPause; }

void hold_screen() {
  if (waits_for_key()) {
    platform::con_read_key();
  } else {
    wait_seconds(run_options.delay);
  }
}

void draw_color_blocks(int16_t row, int16_t column, int16_t block_width, int16_t repeats, int16_t column_limit,
                       uint8_t character) {
  int attribute = 0;
  int r = row;
  int c = column;
  for (int pass = 0; pass < 2; ++pass) {
    for (int rep = 0; rep < repeats; ++rep) {
      for (int colour = 0; colour < 8; ++colour) {
        for (int k = 0; k < block_width; ++k) {
          if (c >= column_limit) {
            ++r;
            c = column;
          }
          bios_set_cursor(static_cast<int16_t>(r), static_cast<int16_t>(c));
          bios_write_char_attr(character, static_cast<uint8_t>(attribute));
          ++c;
        }
        ++attribute;
      }
      attribute -= 8;
    }
    attribute += 8;
  }
}

void draw_character_set(int16_t row, int16_t column) {
  int r = row;
  int c = column;
  for (int code = 0; code < 256; ++code) {
    if (c > column + 16) {
      ++r;
      c = column;
    }
    bios_set_cursor(static_cast<int16_t>(r), static_cast<int16_t>(c));
    bios_write_char(static_cast<uint8_t>(code));
    ++c;
  }
}

// Bands of `block_height` lines, each line `blocks` blocks of `block_width`
// bytes in colours counting up from the band's first; the lines follow each
// other without a gap from the layout's first line on.
void draw_color_grid(const ColorGridLayout& layout) {
  WindowCursor w;
  w.offset = static_cast<uint16_t>(layout.top * layout.pitch + layout.left);
  // In locals: a byte stored into the window could be any of the layout's
  // bytes as far as the compiler knows, and it would read them again.
  const int bands = layout.bands, block_height = layout.block_height;
  const int blocks = layout.blocks, block_width = layout.block_width;
  const int line_bytes = blocks > 0 && block_width > 0 ? blocks * block_width : 0;
  // A line of a band is made once and copied; a line too long for the
  // buffer is stored block by block.
  uint8_t line[kRowBytes];
  const bool buffered = line_bytes <= kRowBytes;
  int colour = 0;
  while (colour < 256) {
    for (int band = 0; band < bands; ++band) {
      for (int block = 0; buffered && block < blocks; ++block) {
        for (int k = 0; k < block_width; ++k) line[block * block_width + k] = static_cast<uint8_t>(colour + block);
      }
      for (int row = 0; row < block_height; ++row) {
        if (buffered) {
          w.copy(line, line_bytes);
          continue;
        }
        for (int block = 0; block < blocks; ++block) w.fill(static_cast<uint8_t>(colour + block), block_width);
      }
      colour += blocks;
    }
  }
}

void draw_plane_bars(const PlaneBarLayout& layout) {
  const int group = (layout.end_byte - layout.first_byte) / 16;
  uint8_t bank = 0;
  for (int y = layout.first_row; y < layout.end_row; ++y) {
    for (int x = layout.first_byte; x < layout.end_byte; x += group) {
      set_map_mask(static_cast<uint8_t>((x - layout.first_byte) / group));
      // The group's bytes; the bank moves on right after a store at FFFFh.
      uint16_t address = static_cast<uint16_t>(y * layout.line_bytes + x);
      for (int left = group; left > 0;) {
        const int room = 0x10000 - address;
        const int n = left < room ? left : room;
        platform::poke_fill(kGraphicsWindow, address, 0xFF, static_cast<std::size_t>(n));
        left -= n;
        address = static_cast<uint16_t>(address + n);
        if (n == room) {
          ++bank;
          select_bank(bank);
        }
      }
    }
  }
}

// Rows of the hue circle from pure red. Two-byte pixels follow each other
// from offset 2 with one pixel left out before every row; offsets stay even,
// so a pixel never straddles the window end and a row is one run of bytes.
// Rows of 800 three-byte pixels run on without a gap, so the picture is one
// run of bytes, a pixel split where a window ends. Other three-byte rows are
// padded: see store_padded_pixels.
void draw_hue_ramp(const HueRampLayout& layout) {
  const bool three_bytes = layout.levels == 256;
  const bool packed_rows = three_bytes && layout.row_pixels == 800;
  const bool six_bit_green = layout.green_extra != 0;
  const int pixel_bytes = three_bytes ? 3 : 2;
  uint8_t row[kRowBytes];
  // A row longer than the buffer is made again piece by piece for each row.
  const bool row_kept = layout.row_pixels <= kRowPixels;
  bool row_made = false;
  WindowCursor w;
  for (int r = 0; r < layout.rows; ++r) {
    Hue hue{layout.levels - 1,  0, 0, layout.levels - 1, layout.levels + layout.green_extra - 1, layout.levels - 1,
            three_bytes ? 3 : 1};
    bool ended_at_bank = false;
    if (!three_bytes) w.offset = static_cast<uint16_t>(w.offset + 2);  // one pixel left out
    for (int first = 0; first < layout.row_pixels && !ended_at_bank; first += kRowPixels) {
      const int count = layout.row_pixels - first < kRowPixels ? layout.row_pixels - first : kRowPixels;
      if (!row_made) make_pixels(hue, count, three_bytes, six_bit_green, row);
      if (three_bytes && !packed_rows) {
        ended_at_bank = store_padded_pixels(w, row, count);
      } else {
        w.copy(row, count * pixel_bytes);
      }
    }
    row_made = row_kept;
    if (three_bytes && !packed_rows && !ended_at_bank) w.offset = static_cast<uint16_t>(w.offset + 2);
  }
  hold_screen();
}

}  // namespace vtu
