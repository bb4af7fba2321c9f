/*
 * Checks the PNG encoder, the text dump and the numbering of snapshot files. Two small frames made
 * by hand, one indexed text screen and one direct-colour picture, feed the tests. Pictures are
 * decoded again and compared with the frame's own values, while the numbering tests work on real
 * files in a temporary folder.
 */
#include "host/snapshots.h"

#include <gtest/gtest.h>
#include <png.h>

#include "host/png.h"
#include "host/test_dir.h"
#include "host/test_png.h"

namespace host {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::decode;
using testing::Decoded;

// A 4x2 text screen of 8x4-pixel cells, indexed with 16 colours.
emu::Frame text_frame() {
  emu::Frame f;
  f.mode = 0x03;
  f.text = true;
  f.cols = 4;
  f.rows = 2;
  f.width = 32;
  f.height = 8;
  f.pixel_aspect = 1.35;
  // The high byte is the attribute and the low byte the character. The set includes a zero cell, a
  // control code and characters above 127, which all need mapping to Unicode.
  f.cells = {0x1F41, 0x1F42, 0x07B0, 0x4E01, 0x0000, 0x70C9, 0x0720, 0xFFDB};
  f.indexed = true;
  f.palette.resize(16);
  // The three channels differ for most entries, so swapped channels show up: entry 5 is {80, 175,
  // 5}.
  for (int i = 0; i < 16; ++i) f.palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)};
  f.index.resize(size_t(f.width) * f.height);
  for (size_t i = 0; i < f.index.size(); ++i) f.index[i] = uint8_t(i % 16);
  f.rgb.resize(f.index.size() * 3);
  return f;
}

// A 5x3 direct-colour picture.
emu::Frame rgb_frame() {
  emu::Frame f;
  f.mode = 0x112;
  f.text = false;
  f.width = 5;
  f.height = 3;
  f.pixel_aspect = 1.2;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      f.rgb.push_back(uint8_t(x * 50));
      f.rgb.push_back(uint8_t(y * 100));
      f.rgb.push_back(uint8_t(x + y));
    }
  return f;
}

TEST(Png, AnIndexedFrameKeepsItsPaletteIndicesModeAndAspect) {
  const emu::Frame f = text_frame();
  Decoded d = decode(encode_png(f));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 32u);
  EXPECT_EQ(d.height, 8u);
  EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(d.bit_depth, 8);
  ASSERT_EQ(d.palette.size(), 16u);
  EXPECT_EQ(d.palette[5], (emu::Rgb{80, 175, 5}));
  EXPECT_EQ(d.mode_text, "03h");
  EXPECT_EQ(d.phys_unit, PNG_RESOLUTION_UNKNOWN);
  // With the unit unknown the two densities carry only a ratio, which is the pixel's aspect.
  EXPECT_NEAR(double(d.ppu_x) / d.ppu_y, 1.35, 0.001);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(d.rows[y][x], f.index[y * 32 + x]) << x << "," << y;
}

TEST(Png, ADirectColourFrameIsRgb) {
  const emu::Frame f = rgb_frame();
  Decoded d = decode(encode_png(f));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 3u);
  EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_RGB);
  EXPECT_TRUE(d.palette.empty());
  EXPECT_EQ(d.mode_text, "112h");
  EXPECT_NEAR(double(d.ppu_x) / d.ppu_y, 1.2, 0.001);
  // The last pixel has x = 4 and y = 2, so its bytes are 4 * 50, 2 * 100 and 4 + 2.
  EXPECT_EQ(d.rows[2][4 * 3 + 0], 200);
  EXPECT_EQ(d.rows[2][4 * 3 + 1], 200);
  EXPECT_EQ(d.rows[2][4 * 3 + 2], 6);
}

TEST(Png, IndicesPastTheHardwarePaletteStillDecode) {
  emu::Frame f = text_frame();
  f.palette.resize(4);
  // Index 200 needs a palette of 201 entries, though the frame supplies only 4.
  f.index[3] = 200;
  Decoded d = decode(encode_png(f));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.palette.size(), 201u);
  EXPECT_EQ(d.rows[0][3], 200);
}

TEST(Png, AFrameWithoutAPictureGivesNoBytes) {
  emu::Frame f = rgb_frame();
  // A 5x3 picture needs 45 bytes, so 10 are too few.
  f.rgb.resize(10);
  EXPECT_TRUE(encode_png(f).empty());
  f.width = 0;
  EXPECT_TRUE(encode_png(f).empty());
}

TEST(TextDump, CharactersAsUnicodeThenAttributesInHex) {
  // The second row starts with a zero cell, which must come out as a space and not as a NUL byte,
  // with "00" as its attribute.
  EXPECT_EQ(text_dump(text_frame()),
            "AB\u2591\u263A\n"
            " \u2554 \u2588\n"
            "\n"
            "1F1F074E\n"
            "007007FF\n");
  EXPECT_EQ(text_dump(rgb_frame()), "");
}

TEST(Snapshots, NumberOnFromTheHighestFileAndNameTheMode) {
  TempDir t;
  const auto dir = t / "shots";
  std::filesystem::create_directories(dir);
  write_file(dir / "0003-mode-12h.png", "x");
  // The highest number is on a text file, so numbering must look at every extension. "notes.txt"
  // has no number, and "9-x" counts as 9 but is lower.
  write_file(dir / "0041-mode-03h.txt", "x");
  write_file(dir / "notes.txt", "x");
  write_file(dir / "9-x", "x");
  SnapshotWriter w;
  std::string error;
  ASSERT_TRUE(w.open(dir, &error)) << error;
  ASSERT_TRUE(w.write(rgb_frame(), &error)) << error;
  ASSERT_TRUE(w.write(text_frame(), &error)) << error;
  EXPECT_EQ(w.count(), 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "0042-mode-112h.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "0042-mode-112h.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "0043-mode-03h.png"));
  EXPECT_EQ(read_file(dir / "0043-mode-03h.txt"), text_dump(text_frame()));
  EXPECT_EQ(read_file(dir / "0041-mode-03h.txt"), "x") << "nothing is overwritten";
  Decoded d = decode(read_file(dir / "0042-mode-112h.png"));
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.mode_text, "112h");

  // A new writer knows nothing of the first one and must find 43 in the folder to go on with 44.
  SnapshotWriter again;
  ASSERT_TRUE(again.open(dir, &error)) << error;
  ASSERT_TRUE(again.write(rgb_frame(), &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "0044-mode-112h.png"));
}

TEST(Snapshots, TheFolderIsCreated) {
  TempDir t;
  SnapshotWriter w;
  std::string error;
  ASSERT_TRUE(w.open(t / "a/b", &error)) << error;
  ASSERT_TRUE(w.write(rgb_frame(), &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(t / "a/b/0001-mode-112h.png"));
}

}  // namespace
}  // namespace host
