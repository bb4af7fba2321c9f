// Sixel pictures of the program's own screens: every colour exactly where
// a frame has no more than 256, and a small error where it has more.
#include "host/term/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "harness/testing/test_pc.h"
#include "host/term/images.h"

namespace host::term {
namespace {

// The colour screen of `mode` as the monitor shows it.
emu::Frame colour_screen(const std::string& number, uint16_t mode) {
  harness::TestPc pc;
  std::ofstream(pc.current_dir() / "vtu.log") << number << ",";
  emu::Machine& m = pc.machine();
  emu::Frame frame;
  m.on_wait = [&](emu::WaitKind) {
    emu::Frame f = m.render();
    if (f.mode == mode && frame.rgb.empty()) frame = f;
  };
  pc.run({"M6", "log", "pause"}, "Enter");
  m.on_wait = nullptr;
  return frame;
}

// The colour a sixel palette entry shows: sixel gives each channel in
// whole per cent.
int shown(uint8_t v) {
  const int percent = (v * 100 + 127) / 255;
  return (percent * 255 + 50) / 100;
}

// The mean difference a channel between the frame and its sixel picture
// of the same size, as the terminal shows it.
double mean_error(const emu::Frame& f, const IndexedImage& img) {
  double sum = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const size_t i = static_cast<size_t>(y) * f.width + x;
      const emu::Rgb& c = img.palette[img.index[i]];
      const uint8_t* p = &f.rgb[i * 3];
      sum += std::abs(shown(c.r) - p[0]) + std::abs(shown(c.g) - p[1]) + std::abs(shown(c.b) - p[2]);
    }
  return sum / (3.0 * f.width * f.height);
}

TEST(SixelPalette, DirectColourScreensKeepTheirColours) {
  struct Case {
    const char* word;
    uint16_t mode;
    bool exact;         // no more than 256 colours
    double most_error;  // a channel, on average, as shown
  };
  // Whole per cents alone cost up to 1.3 a channel; about 0.6 on average.
  const Case cases[] = {
      {"112", 0x112, false, 0.8},
      {"116", 0x116, true, 0.3},
      {"117", 0x117, true, 0.3},
  };
  for (const Case& c : cases) {
    const emu::Frame f = colour_screen(c.word, c.mode);
    ASSERT_FALSE(f.rgb.empty()) << c.word;
    ASSERT_FALSE(f.indexed) << c.word;
    const PicturePalette palette(f.rgb.data(), static_cast<size_t>(f.width) * f.height);
    EXPECT_EQ(palette.exact(), c.exact) << c.word;
    const IndexedImage img = resample(f, f.width, f.height);
    ASSERT_LE(img.palette.size(), 256u);
    if (c.exact) {
      // Every pixel's colour is its palette entry's.
      for (size_t i = 0; i < img.index.size(); ++i) {
        const emu::Rgb& p = img.palette[img.index[i]];
        ASSERT_TRUE(p.r == f.rgb[i * 3] && p.g == f.rgb[i * 3 + 1] && p.b == f.rgb[i * 3 + 2])
            << c.word << " pixel " << i;
      }
    }
    const double error = mean_error(f, img);
    EXPECT_LE(error, c.most_error) << c.word;
    std::printf("%s: %zu colours in the palette, mean error %.2f a channel\n", c.word, img.palette.size(), error);
  }
}

TEST(ColourMap, KeepsEveryColourThroughItsGrowth) {
  ColourMap map;
  // Colours that differ in one channel only, and in the blue channel alone.
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 70000; ++i) colours.push_back(i * 0x010101u % 0xFFFFFF);
  for (uint32_t i = 0; i < 256; ++i) colours.push_back(0xAB0000u | i);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  for (size_t i = 0; i < colours.size(); ++i) map[colours[i]] = static_cast<uint32_t>(i + 1);
  ASSERT_EQ(map.size(), colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t* found = map.find(colours[i]);
    ASSERT_NE(found, nullptr) << colours[i];
    ASSERT_EQ(*found, i + 1);
  }
  EXPECT_EQ(map.find(0xFFFFFF), nullptr);
  size_t seen = 0;
  map.each([&](uint32_t colour, uint32_t n) {
    ++seen;
    EXPECT_EQ(colours[n - 1], colour);
  });
  EXPECT_EQ(seen, colours.size());
}

TEST(SixelPalette, APartOfThePictureUsesThePaletteOfTheWhole) {
  const emu::Frame f = colour_screen("112", 0x112);
  ASSERT_FALSE(f.rgb.empty());
  const IndexedImage whole = resample(f, f.width, f.height);
  const IndexedImage part = resample(f, f.width, f.height, PixelRect{100, 50, 40, 30});
  EXPECT_EQ(part.palette, whole.palette);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(part.index[static_cast<size_t>(y) * 40 + x],
                whole.index[static_cast<size_t>(50 + y) * f.width + 100 + x]);
}

}  // namespace
}  // namespace host::term
