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
// counter. The bank moves on only when a store reaches the end of the window.
struct WindowCursor {
  uint16_t offset = 0;
  uint8_t bank = 0;

  void next_bank() {
    ++bank;
    select_bank(bank);
    offset = 0;
  }
  void store(uint16_t at, uint8_t value) { platform::poke8(kGraphicsWindow, at, value); }
};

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

// Two-byte pixels: 5:5:5 when green has 32 levels, 5:6:5 when it has 64.
void store_word_pixel(WindowCursor& w, const Hue& hue, bool six_bit_green) {
  uint8_t low = static_cast<uint8_t>(hue.b + ((hue.g & 0x07) << 5));
  uint8_t high = six_bit_green ? static_cast<uint8_t>((hue.r << 3) + ((hue.g & 0x38) >> 3))
                               : static_cast<uint8_t>((hue.r << 2) + ((hue.g & 0x18) >> 3));
  uint16_t at = w.offset;
  w.store(at, low);
  w.store(static_cast<uint16_t>(at + 1), high);
  if (at >= 0xFFFE) {
    w.next_bank();
  } else {
    w.offset = static_cast<uint16_t>(at + 2);
  }
}

// Three-byte pixels in rows of 2048 bytes: a pixel that would not fit before
// the window end is dropped and the row ends in the next bank. True when the
// row ended that way.
bool store_triple_pixel_padded(WindowCursor& w, const Hue& hue) {
  if (w.offset >= 0xFFFB) {
    w.next_bank();
    return true;
  }
  w.store(w.offset, static_cast<uint8_t>(hue.b));
  w.store(static_cast<uint16_t>(w.offset + 1), static_cast<uint8_t>(hue.g));
  w.store(static_cast<uint16_t>(w.offset + 2), static_cast<uint8_t>(hue.r));
  w.offset = static_cast<uint16_t>(w.offset + 3);
  return false;
}

// Three-byte pixels in rows of 2400 bytes: the stream runs on without gaps,
// so a pixel may straddle the window end. Where it does depends on how many
// banks have gone by (65536 = 1 mod 3).
void store_triple_pixel_packed(WindowCursor& w, const Hue& hue) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(hue.b), static_cast<uint8_t>(hue.g),
                            static_cast<uint8_t>(hue.r)};
  int before_switch = 3;  // bytes stored before the bank moves on
  bool switches = false;
  switch (w.bank % 3) {
    case 0: switches = w.offset == 0xFFFF; before_switch = switches ? 1 : 3; break;
    case 1: switches = w.offset >= 0xFFFE; before_switch = switches ? 2 : 3; break;
    default: switches = w.offset >= 0xFFFD; break;
  }
  int i = 0;
  for (; i < before_switch; ++i) w.store(static_cast<uint16_t>(w.offset + i), bytes[i]);
  if (!switches) {
    w.offset = static_cast<uint16_t>(w.offset + 3);
    return;
  }
  w.next_bank();
  for (; i < 3; ++i) w.store(w.offset++, bytes[i]);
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

bool waits_for_key() {
  return run_options.test_kind == kTestNone || run_options.delay == kDelayPause;
}

void hold_screen() {
  if (waits_for_key()) {
    platform::con_read_key();
  } else {
    wait_seconds(run_options.delay);
  }
}

void draw_color_blocks(int16_t row, int16_t column, int16_t block_width, int16_t repeats,
                       int16_t column_limit, uint8_t character) {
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

void draw_color_grid(const ColorGridLayout& layout) {
  WindowCursor w;
  w.offset = static_cast<uint16_t>(layout.top * layout.pitch + layout.left);
  // In locals: a byte stored into the window could be any of the layout's
  // bytes as far as the compiler knows, and it would read them again.
  const int bands = layout.bands, block_height = layout.block_height;
  const int blocks = layout.blocks, block_width = layout.block_width;
  int colour = 0;
  while (colour < 256) {
    for (int band = 0; band < bands; ++band) {
      for (int line = 0; line < block_height; ++line) {
        for (int block = 0; block < blocks; ++block) {
          for (int k = 0; k < block_width; ++k) {
            w.store(w.offset, static_cast<uint8_t>(colour));
            if (w.offset == 0xFFFF) {
              w.next_bank();
            } else {
              ++w.offset;
            }
          }
          ++colour;
        }
        colour -= blocks;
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
      for (int k = 0; k < group; ++k) {
        const uint16_t address = static_cast<uint16_t>(y * layout.line_bytes + x + k);
        platform::poke8(kGraphicsWindow, address, 0xFF);
        if (address == 0xFFFF) {
          ++bank;
          select_bank(bank);
        }
      }
    }
  }
}

void draw_hue_ramp(const HueRampLayout& layout) {
  const bool three_bytes = layout.levels == 256;
  const bool packed_rows = three_bytes && layout.row_pixels == 800;
  const bool six_bit_green = layout.green_extra != 0;
  WindowCursor w;
  for (int row = 0; row < layout.rows; ++row) {
    Hue hue{layout.levels - 1,
            0,
            0,
            layout.levels - 1,
            layout.levels + layout.green_extra - 1,
            layout.levels - 1,
            three_bytes ? 3 : 1};
    bool ended_at_bank = false;
    if (!three_bytes) w.offset = static_cast<uint16_t>(w.offset + 2);  // one pixel left out
    for (int count = 0; count < layout.row_pixels; ++count) {
      if (!three_bytes) {
        store_word_pixel(w, hue, six_bit_green);
      } else if (packed_rows) {
        store_triple_pixel_packed(w, hue);
      } else if (store_triple_pixel_padded(w, hue)) {
        ended_at_bank = true;
        break;
      }
      hue.advance();
    }
    if (three_bytes && !packed_rows && !ended_at_bank) w.offset = static_cast<uint16_t>(w.offset + 2);
  }
  hold_screen();
}

}  // namespace vtu
