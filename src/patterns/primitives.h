// Mode set, bank switching, waiting, and the five reusable test patterns.
#pragma once
#include <cstdint>

namespace vtu {

struct ColorGridLayout {
  int16_t top, left, pitch, height, bands, blocks, block_width, block_height;
};
struct PlaneBarLayout {
  int16_t first_row, end_row, first_byte, end_byte, line_bytes;
};
struct HueRampLayout {
  int16_t row_pixels, rows, levels, green_extra;
};

/// BIOS mode set below 100h, VESA mode set from 100h. The result is not examined.
void set_video_mode(int16_t mode);
/// GC FFh = 07h, GC 10h and GC 11h = bank | 80h.
void select_bank(uint8_t bank);
/// Busy-waits until the seconds field has changed n times.
int16_t wait_seconds(int16_t seconds);
/// True when a test screen waits for a key instead of a delay.
bool waits_for_key();
/// One key, or the delay of the run options.
void hold_screen();
void draw_color_blocks(int16_t row, int16_t column, int16_t block_width, int16_t repeats, int16_t column_limit,
                       uint8_t character);
void draw_character_set(int16_t row, int16_t column);
void draw_color_grid(const ColorGridLayout& layout);
void draw_plane_bars(const PlaneBarLayout& layout);
void draw_hue_ramp(const HueRampLayout& layout);

}  // namespace vtu
