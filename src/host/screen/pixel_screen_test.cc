// What a pixel display shows, drawn on a canvas as the window draws it: the
// picture in its 4:3 area, the timing notice over it for its time, "Out of
// range" in its place, and blinking in the rows that blink.
#include "host/screen/pixel_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "emu/bios/fonts.h"
#include "emu/testing/machine_fixture.h"

namespace host::screen {
namespace {

using Clock = PixelScreen::Clock;
using std::chrono::milliseconds;

constexpr uint32_t kInk = 0xFFFFFF, kPaper = 0x555555;
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

emu::Frame gradient(int w, int h) {
  emu::Frame f;
  f.mode = 0x101;
  f.text = false;
  f.width = w;
  f.height = h;
  f.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &f.rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
    }
  f.timing = {25.175, 31.469, 59.94, false};
  f.notice_font = emu::rom_font(16);
  return f;
}

uint32_t rgb_at(const emu::Frame& f, int x, int y) {
  const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0xDEADBE) {}
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

TEST(PixelScreen, ThePictureAtAWholeFactorWithTheTimingNoticeForItsTime) {
  const emu::Frame f = gradient(640, 480);
  PixelScreen screen(std::chrono::seconds(2));
  ASSERT_TRUE(screen.present(f, kStart));
  Canvas c(1600, 960);  // the 4:3 area: 1280x960 from x 160, twice the picture
  screen.draw(c.px.data(), c.w, c.w, c.h);
  // Pixels not the picture's own: inside the area only the notice's, at its
  // top right, in white and dark grey.
  int notice = 0, ink = 0, paper = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      if (x < 160 || x >= 1440) {
        ASSERT_EQ(c.at(x, y), 0u) << x << "," << y;
        continue;
      }
      if (c.at(x, y) == rgb_at(f, (x - 160) / 2, y / 2)) continue;
      ++notice;
      ink += c.at(x, y) == kInk;
      paper += c.at(x, y) == kPaper;
      ASSERT_TRUE(y >= 32 && y < 128 && x > 800) << "stray pixel at " << x << "," << y;
    }
  EXPECT_GT(ink, 1000);
  EXPECT_GT(paper, 10000);
  EXPECT_EQ(ink + paper, notice);
  EXPECT_EQ(screen.title(kStart).find("vtu — mode 101h 640x480 — 31.5 kHz / 60 Hz"), 0u) << screen.title(kStart);

  // It goes at its time, and the picture is whole again.
  EXPECT_EQ(screen.due(kStart), kStart + std::chrono::seconds(2));
  EXPECT_FALSE(screen.advance(kStart + milliseconds(1999)).any());
  EXPECT_TRUE(screen.advance(kStart + milliseconds(2000)).all);
  screen.draw(c.px.data(), c.w, c.w, c.h);
  for (int y = 0; y < c.h; y += 7)
    for (int x = 160; x < 1440; x += 3) ASSERT_EQ(c.at(x, y), rgb_at(f, (x - 160) / 2, y / 2)) << x << "," << y;
  EXPECT_EQ(screen.due(kStart + milliseconds(2000)), Clock::time_point::max());

  // The same frame changes nothing; the same picture on a new signal brings
  // the notice back.
  EXPECT_FALSE(screen.present(f, kStart + std::chrono::seconds(3)));
  emu::Frame faster = f;
  faster.timing = {31.5, 37.861, 72.8, false};
  EXPECT_TRUE(screen.present(faster, kStart + std::chrono::seconds(3)));
  EXPECT_EQ(screen.due(kStart + std::chrono::seconds(3)), kStart + std::chrono::seconds(5));
}

TEST(PixelScreen, OutOfRangeIsTheMonitorsBoxOnBlackAsTheCaptureHasIt) {
  emu::Frame f = gradient(1024, 768);
  f.timing = {75.0, 56.5, 70.0, false};
  f.in_range = false;
  PixelScreen screen(std::chrono::seconds(2));
  screen.present(f, kStart);
  Canvas c(640, 480);
  screen.draw(c.px.data(), c.w, c.w, c.h);
  int ink = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const uint32_t p = c.at(x, y);
      if (y < 200 || y >= 280) {
        ASSERT_EQ(p, 0u) << x << "," << y;
      }
      ASSERT_TRUE(p == 0 || p == kInk || p == kPaper) << x << "," << y;
      ink += p == kInk;
    }
  EXPECT_GT(ink, 300);
  EXPECT_NE(screen.title(kStart).find("out of range"), std::string::npos);
  EXPECT_EQ(screen.due(kStart), Clock::time_point::max()) << "no timing notice out of range";
  // The capture's frame of it is the same screen.
  const std::vector<uint8_t> picture = out_of_range_picture(f.timing, f.notice_font, c.w, c.h);
  ASSERT_EQ(picture.size(), c.px.size() * 3);
  for (size_t i = 0; i < c.px.size(); ++i)
    ASSERT_EQ(uint32_t(picture[i * 3]) << 16 | uint32_t(picture[i * 3 + 1]) << 8 | picture[i * 3 + 2], c.px[i]) << i;
}

TEST(PixelScreen, TheCursorAndBlinkingCharactersTurnInTheirOwnRows) {
  // Mode 03h from the BIOS: the cursor at row 0, "X" blinking at row 5.
  emu::testing::MachineFixture pc;
  pc.machine().trace().record(false);
  using emu::testing::int10;
  int10(0x0003, 0, 0, 0);
  int10(0x0200, 0, 0, 0x0500);
  int10(0x0958, 0x009E, 1, 0);
  int10(0x0200, 0, 0, 0x0000);
  const emu::Frame f = pc.machine().render();
  ASSERT_TRUE(f.font.valid());
  PixelScreen screen({});  // no notice
  screen.present(f, kStart);
  Canvas c(720, 540);  // the picture 720x400 stretched to 720x540
  screen.draw(c.px.data(), c.w, c.w, c.h);
  const std::vector<uint32_t> shown = c.px;

  const auto cursor_turn = kStart + cursor_half_period(f), chars_turn = kStart + char_half_period(f);
  EXPECT_EQ(screen.due(kStart), cursor_turn);
  PixelScreen::Change turn = screen.advance(cursor_turn);
  EXPECT_FALSE(turn.all);
  EXPECT_EQ(turn.first, 0);
  EXPECT_EQ(turn.last, 16);
  const Rect drawn = screen.draw_rows(c.px.data(), c.w, turn.first, turn.last);
  EXPECT_EQ(drawn.y, 0);
  EXPECT_LE(drawn.h, 23);  // 16 picture rows of 400 on 540 lines
  // The cursor's lines (13-14 of the first cell) are off: only they changed.
  int changed = 0;
  for (size_t i = 0; i < c.px.size(); ++i)
    if (c.px[i] != shown[i]) {
      ++changed;
      ASSERT_LT(static_cast<int>(i) / c.w, drawn.y + drawn.h);
      ASSERT_LT(static_cast<int>(i) % c.w, 9);
    }
  EXPECT_GT(changed, 0);

  screen.advance(cursor_turn + (chars_turn - cursor_turn) / 2);  // nothing due
  turn = screen.advance(chars_turn);
  EXPECT_EQ(turn.first, 0);  // the cursor turns back on with it
  EXPECT_EQ(turn.last, 96);  // through row 5, the blinking one
  screen.draw_rows(c.px.data(), c.w, turn.first, turn.last);
  // The "X" is hidden: its cell shows the blue of its background alone.
  const uint32_t blue = 0x0000AA;
  for (int y = 5 * 16 * 540 / 400 + 2; y < 6 * 16 * 540 / 400 - 2; ++y)
    for (int x = 1; x < 8; ++x) ASSERT_EQ(c.at(x, y), blue) << x << "," << y;
}

}  // namespace
}  // namespace host::screen
