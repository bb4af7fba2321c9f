/*
 * Checks hiding, cursor removal and timing on a small frame built by hand. two_cells fills both
 * the cell codes and the matching pixels, which must agree because paint_blink copies the pixels
 * but repaints from the codes. The tests then compare whole buffers, or single dots through pixel.
 */
#include "host/window/blink.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace host::window {
namespace {

// A text frame of 2x1 cells of 8x16 pixels drawn as the card draws it.
emu::Frame two_cells(uint16_t first, uint16_t second, bool cursor_on_second) {
  emu::Frame f;
  f.text = true;
  f.cols = 2;
  f.rows = 1;
  f.width = 16;
  f.height = 16;
  f.char_height = 16;
  f.cells = {first, second};
  // Gives each of the 16 colours a different value, so that a wrong colour index shows up in a
  // comparison.
  for (int i = 0; i < 16; ++i) f.text_colours[static_cast<size_t>(i)] = emu::Rgb{uint8_t(i * 16), uint8_t(i), 0};
  f.cursor_visible = cursor_on_second;
  f.cursor_col = 1;
  f.cursor_start = 14;
  f.cursor_end = 15;
  f.timing.vertical_hz = 70;
  f.rgb.assign(16 * 16 * 3, 0);
  for (int c = 0; c < 2; ++c) {
    const uint8_t attr = static_cast<uint8_t>(f.cells[static_cast<size_t>(c)] >> 8);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        // Solid glyph (character DBh is a full block) or the cursor lines.
        const bool ink = (f.cells[static_cast<size_t>(c)] & 0xFF) == 0xDB || (c == 1 && cursor_on_second && y >= 14);
        const emu::Rgb col = f.text_colours[ink ? attr & 0x0F : (attr >> 4) & 7];
        uint8_t* p = &f.rgb[(static_cast<size_t>(y) * 16 + c * 8 + x) * 3];
        p[0] = col.r;
        p[1] = col.g;
        p[2] = col.b;
      }
  }
  return f;
}

// The row length of 16 is the width two_cells sets; a frame of another width would be read
// wrongly.
emu::Rgb pixel(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * 16 + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(Blink, HiddenCharactersShowTheirBackground) {
  // Cell 0 blinks (attribute 9Eh: yellow on blue, blinking), cell 1 does not.
  emu::Frame f = two_cells(0x9EDB, 0x1EDB, false);
  ASSERT_TRUE(frame_has_blinking_chars(f));
  std::vector<uint8_t> rgb;
  // Nothing is hidden and this frame has no cursor, so the range is empty and the buffer is a
  // plain copy.
  EXPECT_EQ(paint_blink(f, true, true, rgb), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(rgb, f.rgb);
  EXPECT_EQ(paint_blink(f, false, true, rgb), (std::pair<int, int>{0, 16}));
  EXPECT_EQ(pixel(rgb, 3, 5), f.text_colours[1]) << "the blinking cell shows its background";
  EXPECT_EQ(pixel(rgb, 11, 5), f.text_colours[0x0E]) << "the other cell keeps its character";
  f.blink_enabled = false;  // bit 7 is a bright background then
  EXPECT_FALSE(frame_has_blinking_chars(f));
  paint_blink(f, false, true, rgb);
  EXPECT_EQ(rgb, f.rgb);
}

TEST(Blink, TheCursorOffPhaseShowsTheCharacterUnderIt) {
  emu::Frame f = two_cells(0x0720, 0x1E20, true);  // blanks; the cursor on cell 1
  ASSERT_TRUE(frame_has_cursor(f));
  std::vector<uint8_t> rgb;
  EXPECT_EQ(pixel(f.rgb, 12, 15), f.text_colours[0x0E]);
  EXPECT_EQ(paint_blink(f, true, false, rgb), (std::pair<int, int>{0, 16}));
  EXPECT_EQ(pixel(rgb, 12, 15), f.text_colours[1]) << "a blank's background under the cursor";
  EXPECT_EQ(pixel(rgb, 12, 10), f.text_colours[1]);
}

// Integer division cuts off the fraction just as the conversion in the code does: 16 frames at 60
// Hz are 266666 microseconds.
TEST(Blink, RatesFollowTheVerticalRate) {
  emu::Frame f = two_cells(0x0720, 0x0720, true);
  EXPECT_EQ(cursor_half_period(f).count(), 8 * 1000000 / 70);
  EXPECT_EQ(char_half_period(f).count(), 16 * 1000000 / 70);
  f.timing.vertical_hz = 60;
  EXPECT_EQ(char_half_period(f).count(), 16 * 1000000 / 60);
}

}  // namespace
}  // namespace host::window
