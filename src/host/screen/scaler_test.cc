/*
 * Checks the scaler from its parts up: the 4:3 rectangle, the taps along one axis, then whole and
 * partial pictures. The picture tests scale the pattern from ramp(); at whole factors source()
 * gives the expected pixel, and for part of a picture a full scaling does.
 */
#include "host/screen/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace host::screen {
namespace {

// 1920x1080 is wider than 4:3, so the height decides: 1080 * 4 / 3 = 1440, with 480 columns left
// over, 240 on either side. For 1x1 the height 1 * 3 / 4 comes to 0 and is raised to 1.
TEST(PictureRect, FourByThreeCentredInAnyWindow) {
  const struct {
    int w, h;
    Rect r;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},    {1280, 960, {0, 0, 1280, 960}}, {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}}, {1, 1, {0, 0, 1, 1}},           {0, 480, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_rect(c.w, c.h), c.r) << c.w << "x" << c.h;
}

// A picture of distinct pixels, so any pixel taken from the wrong place shows.
std::vector<uint8_t> ramp(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The bytes wrap at 256, but 7 and 13 are odd, so red repeats only after 256 columns and
      // green after 256 rows.
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 13);
      p[2] = static_cast<uint8_t>((x + y) * 3);
    }
  return rgb;
}

uint32_t source(const std::vector<uint8_t>& rgb, int w, int x, int y) {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

TEST(Scaler, WholeFactorsAreNearestNeighbourOnEachAxis) {
  const struct {
    int sw, sh, dw, dh;
  } cases[] = {{640, 480, 640, 480},
               {640, 480, 1280, 960},
               {320, 200, 1600, 1200},
               {720, 400, 1440, 800},
               {1280, 1024, 1280, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    const std::vector<uint8_t> rgb = ramp(c.sw, c.sh);
    // The fill has a nonzero top byte, which source() never returns, so a pixel left unwritten
    // counts as wrong.
    std::vector<uint32_t> out(static_cast<size_t>(c.dw) * c.dh, 0xDEADBEEF);
    Scaler s;
    s.scale(rgb.data(), c.sw, c.sh, out.data(), c.dw, Rect{0, 0, c.dw, c.dh});
    // The factors may differ by axis: 320x200 to 1600x1200 is 5 across and 6 down.
    const int fx = c.dw / c.sw, fy = c.dh / c.sh;
    int wrong = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        wrong += out[static_cast<size_t>(y) * c.dw + x] != source(rgb, c.sw, x / fx, y / fy);
    EXPECT_EQ(wrong, 0);
  }
}

// Between whole factors only pixels at the seams blend, and only the two
// sources beside them; the rest are copies.
TEST(Scaler, BetweenWholeFactorsOnlySeamsBlend) {
  const struct { int src, dst; } cases[] = {{400, 540}, {400, 1080}, {200, 960}, {350, 720}, {480, 1200}, {1024, 960}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
    const std::vector<Scaler::Tap> taps = Scaler::axis(c.src, c.dst);
    ASSERT_EQ(taps.size(), static_cast<size_t>(c.dst));
    int blends = 0;
    for (int d = 0; d < c.dst; ++d) {
      const Scaler::Tap& t = taps[static_cast<size_t>(d)];
      const double centre = (d + 0.5) * c.src / c.dst;  // in source pixels
      // i0 is the first of two sources, so it may lie before the centre. From 400 to 540, pixel 1
      // has its centre at 1.11 and blends sources 0 and 1: i0 + 0.5 is 0.61 away.
      EXPECT_LE(std::abs(t.i0 + 0.5 - centre), 1.0) << d;
      EXPECT_TRUE(t.w1 == 0 || t.i1 == t.i0 + 1) << d;
      EXPECT_GE(t.w1, 0);
      // A weight of 256 would be the second source alone, which axis() gives as a plain copy of
      // it.
      EXPECT_LT(t.w1, 256);
      blends += t.w1 != 0;
      if (d > 0) {
        EXPECT_GE(t.i0, taps[static_cast<size_t>(d - 1)].i0) << d;
      }
    }
    // Enlarging: at most one blended pixel a seam.
    if (c.dst > c.src) {
      EXPECT_LE(blends, c.src) << "blurred";
    }
    // The last pixel must reach the last source, or the picture would lose its edge.
    EXPECT_EQ(taps.back().i0 + (taps.back().w1 ? 1 : 0), c.src - 1);
  }
}

TEST(Scaler, RowsOfPartOfThePictureOnly) {
  const std::vector<uint8_t> rgb = ramp(720, 400);
  std::vector<uint32_t> full(1440u * 1080u), part(1440u * 1080u, 0);
  // Two scalers, so that the partial run cannot draw on rows or taps kept from the full one.
  Scaler a, b;
  a.scale(rgb.data(), 720, 400, full.data(), 1440, Rect{0, 0, 1440, 1080});
  const Rect rows = b.scale(rgb.data(), 720, 400, part.data(), 1440, Rect{0, 0, 1440, 1080}, 16, 32);
  EXPECT_EQ(rows.x, 0);
  EXPECT_EQ(rows.w, 1440);
  EXPECT_LE(rows.y, 43);  // source row 16 starts at 16 x 2.7 = 43.2
  // Source row 31 ends at 32 x 2.7 = 86.4, so destination row 86 still shows part of it.
  EXPECT_GE(rows.y + rows.h, 86);
  EXPECT_LE(rows.h, 50);
  for (int y = 0; y < 1080; ++y) {
    // Rows outside the returned rectangle must keep their 0, and those inside must equal the full
    // scaling, blended edge rows included.
    const bool inside = y >= rows.y && y < rows.y + rows.h;
    for (int x = 0; x < 1440; x += 97)
      EXPECT_EQ(part[static_cast<size_t>(y) * 1440 + x], inside ? full[static_cast<size_t>(y) * 1440 + x] : 0u)
          << x << "," << y;
  }
}

}  // namespace
}  // namespace host::screen
