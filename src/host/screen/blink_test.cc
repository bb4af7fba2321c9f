#include "host/screen/blink.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace host::screen {
namespace {

// A font of its own, as a program may load into plane 2: blanks but for
// 'A', whose rows are alternate pixels.
emu::Font stripes_font() {
  static const std::vector<uint8_t> kRows = [] {
    std::vector<uint8_t> r(256 * 32, 0);
    for (int y = 0; y < 16; ++y) r['A' * 32 + y] = 0xAA;
    return r;
  }();
  emu::Font font;
  font.rows = kRows.data();
  font.height = 16;
  font.stride = 32;
  return font;
}

// A text frame of 2x1 cells of 8x16 pixels drawn as the card draws it.
emu::Frame two_cells(uint16_t first, uint16_t second, bool cursor_on_second) {
  emu::Frame f;
  f.font = stripes_font();
  f.text = true;
  f.cols = 2;
  f.rows = 1;
  f.width = 16;
  f.height = 16;
  f.char_height = 16;
  f.cells = {first, second};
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

// Of the painted bytes or of the frame's own.
template <typename Bytes>
emu::Rgb pixel(const Bytes& rgb, int x, int y) {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * 16 + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(Blink, HiddenCharactersShowTheirBackground) {
  // Cell 0 blinks (attribute 9Eh: yellow on blue, blinking), cell 1 does not.
  emu::Frame f = two_cells(0x9EDB, 0x1EDB, false);
  ASSERT_TRUE(frame_has_blinking_chars(f));
  std::vector<uint8_t> rgb;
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

TEST(Blink, TheCursorOffPhaseShowsTheCharacterUnderItInTheFramesFont) {
  emu::Frame f = two_cells(0x0720, 0x1E20, true);  // blanks; the cursor on cell 1
  ASSERT_TRUE(frame_has_cursor(f));
  std::vector<uint8_t> rgb;
  EXPECT_EQ(pixel(f.rgb, 12, 15), f.text_colours[0x0E]);
  EXPECT_EQ(paint_blink(f, true, false, rgb), (std::pair<int, int>{0, 16}));
  EXPECT_EQ(pixel(rgb, 12, 15), f.text_colours[1]) << "a blank's background under the cursor";
  EXPECT_EQ(pixel(rgb, 12, 10), f.text_colours[1]);
  // An 'A' under the cursor: its own rows in the cursor's lines.
  f = two_cells(0x0720, 0x1E41, true);
  paint_blink(f, true, false, rgb);
  for (int x = 8; x < 16; ++x) EXPECT_EQ(pixel(rgb, x, 14), f.text_colours[x % 2 == 0 ? 0x0E : 1]) << "x " << x;
  // Without a font the picture's lines stay as the card drew them.
  f.font = emu::Font{};
  paint_blink(f, true, false, rgb);
  EXPECT_EQ(rgb, f.rgb);
}

TEST(Blink, RatesFollowTheVerticalRate) {
  emu::Frame f = two_cells(0x0720, 0x0720, true);
  EXPECT_EQ(cursor_half_period(f).count(), 8 * 1000000 / 70);
  EXPECT_EQ(char_half_period(f).count(), 16 * 1000000 / 70);
  f.timing.vertical_hz = 60;
  EXPECT_EQ(char_half_period(f).count(), 16 * 1000000 / 60);
}

TEST(BlinkClock, EachPhaseTurnsAtItsRateAndANewPictureStartsShown) {
  using std::chrono::microseconds;
  const emu::Frame f = two_cells(0x9EDB, 0x0720, true);  // cell 0 blinks, the cursor on cell 1
  const auto t0 = BlinkClock::Clock::time_point{} + std::chrono::hours(1);
  const microseconds cursor = cursor_half_period(f), chars = char_half_period(f);
  BlinkClock clock;
  clock.show(f, true, t0);
  EXPECT_EQ(clock.due(), t0 + cursor);
  EXPECT_EQ(clock.advance(t0 + cursor - microseconds(1)), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(clock.advance(t0 + cursor), (std::pair<int, int>{0, 16}));
  EXPECT_FALSE(clock.cursor_on());
  EXPECT_TRUE(clock.chars_on());
  clock.advance(t0 + chars);
  EXPECT_FALSE(clock.chars_on());
  // The same picture goes on blinking; a new one starts with all shown.
  clock.show(f, false, t0 + chars);
  EXPECT_FALSE(clock.chars_on());
  clock.show(f, true, t0 + chars);
  EXPECT_TRUE(clock.chars_on());
  EXPECT_TRUE(clock.cursor_on());

  // A display that blinks its own cursor: only the characters turn.
  BlinkClock chars_only(false);
  chars_only.show(f, true, t0);
  EXPECT_EQ(chars_only.due(), t0 + chars);
  EXPECT_EQ(chars_only.advance(t0 + cursor), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(chars_only.cursor_on());
  // Nothing that blinks: nothing is ever due.
  BlinkClock still;
  still.show(two_cells(0x0720, 0x0720, false), true, t0);
  EXPECT_EQ(still.due(), BlinkClock::Clock::time_point::max());
}

}  // namespace
}  // namespace host::screen
