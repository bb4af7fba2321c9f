/*
 * Runs every colour screen on a fresh emulated machine and checks its text, its key use and the
 * pixels or cells it leaves. The show function does the common work: it sets the mode, captures
 * output, runs the screen and packs the frame, trace and palette into a Shown. Tests then compute
 * the expected colour of a position from the pattern's geometry and compare it with the frame. For
 * planar modes that span several banks, the trace also shows where in the drawing each bank was
 * selected.
 */
#include "patterns/color_tests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/program_values.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "patterns/primitives.h"

namespace vtu {
namespace {

// One colour screen shown on a fresh machine in its mode.
struct Shown {
  // Held by pointer so that the machine outlives show; tests still ask its keyboard afterwards
  // which keys were taken.
  std::unique_ptr<harness::TestPc> pc = std::make_unique<harness::TestPc>();
  std::string out;
  emu::Frame frame;
  std::vector<std::string> trace;  // from the screen's start
  uint8_t palette[16] = {};        // frame index of each plane colour (the attribute palette)

  // The frame index that plane (or CGA) colour k shows as.
  int colour(int k) const { return palette[k]; }
};

// Runs one screen and collects its results. on_write, when given, is called at each write to
// standard output before the text is added to out, which lets a test render the screen as it stood
// at that moment. The global program values are reset on both sides of the run.
Shown show(uint16_t mode, void (*screen)(), int16_t test_kind, int16_t delay,
           std::function<void(emu::Machine&)> on_write = {}) {
  Shown s;
  emu::Machine& m = s.pc->machine();
  reset_program_values();
  run_options.test_kind = test_kind;
  run_options.delay = delay;
  emu::bind(&m);
  set_video_mode(static_cast<int16_t>(mode));
  // The mode set has its own port writes, which would otherwise mix with the bank and Map Mask
  // writes counted from the trace.
  m.trace().clear();
  m.keyboard().push(0x1C0D);
  m.on_stdout = [&](std::string_view text) {
    if (on_write) on_write(m);
    s.out.append(text);
  };
  screen();
  // The handler refers to locals of this function, so it is removed before they go away.
  m.on_stdout = nullptr;
  s.frame = m.render();
  s.trace = m.trace().lines();
  // The 16 attribute palette registers translate a plane colour to the index seen in the frame;
  // only their low six bits hold the colour.
  for (int k = 0; k < 16; ++k) s.palette[k] = m.vga().reg(emu::Q5820::Block::kAttr, static_cast<uint8_t>(k)) & 0x3F;
  emu::bind(nullptr);
  reset_program_values();
  return s;
}

// The frame is stored line by line with one index per pixel.
int pixel(const emu::Frame& f, int x, int y) { return f.index[y * f.width + x]; }

struct LabelCase {
  uint16_t mode;
  void (*screen)();
  const char* label;  // the prompt that follows it depends on its end
};

const char* const kLongPrompt = "       Press any key to continue...";
const char* const kShortPrompt = "   Press any key to continue...";

TEST(ColorScreens, WriteTheirLabelsAndPromptsByteForByte) {
  const std::string l7 = kLongPrompt, s3 = kShortPrompt;
  const LabelCase cases[] = {
      {0x00, color_test_00h, "       Mode 0h Text 16 colors\n"},
      {0x01, color_test_01h, "       Mode 01h Text 16 colors\n"},
      {0x02, color_test_02h, "          Mode 02h Text 16 colors."},
      {0x03, color_test_03h, "          Mode 03h Text 16 colors."},
      {0x04, color_test_04h, "       Mode 04h Graphic 4 colors\n"},
      {0x05, color_test_05h, "       Mode 05h Graphic 4 colors\n"},
      {0x06, color_test_06h, "          Mode 06h Graphic 2 colors."},
      {0x07, color_test_07h, "          Mode 07h Text 2(B&W) colors."},
      {0x0D, color_test_0dh, "       Mode 0dh Graphic 16 colors\n"},
      {0x0E, color_test_0eh, "          Mode 0eh Graphic 16 colors."},
      {0x0F, color_test_0fh, "          Mode 0fh Graphic 2(B&W) colors."},
      {0x10, color_test_10h, "          Mode 10h Graphic 16 colors."},
      {0x11, color_test_11h, "          Mode 11h Graphic 2(B&W) colors."},
      {0x12, color_test_12h, "          Mode 12h Graphic 16 colors."},
      {0x13, color_test_13h, "       Mode 13h Graphic 256 colors\n"},
      {0x50, color_test_50h, "\n\t\t          Mode 50h Text 16 colors."},
      {0x51, color_test_51h, "\n\t\t          Mode 51h Text 16 colors."},
      {0x52, color_test_52h, "\n\t\t          Mode 52h Text 16 colors."},
      {0x101, color_test_101h, "Mode 101h Graphic 640x480 256 colors."},
      {0x102, color_test_102h, "Mode 102h Graphic 800x600 16 colors."},
      {0x103, color_test_103h, "Mode 103h Graphic 800x600 256 colors."},
      {0x104, color_test_104h, "Mode 104h Graphic 1024x768 16 colors."},
      {0x105, color_test_105h, "Mode 105h Graphic 1024x768 256 colors."},
      {0x106, color_test_106h, "\n\nMode 106h Graphic 1280x1024 16 colors."},
      {0x107, color_test_107h, "Mode 107h Graphic 1280x1024 256 colors."},
      {0x110, color_test_110h, ""},
      {0x111, color_test_111h, ""},
      {0x112, color_test_112h, ""},
      {0x113, color_test_113h, ""},
      {0x114, color_test_114h, ""},
      {0x115, color_test_115h, ""},
      {0x116, color_test_116h, ""},
      {0x117, color_test_117h, ""},
  };
  for (const LabelCase& c : cases) {
    const std::string label = c.label;
    // An empty label stands for a direct-colour screen, which writes no prompt either. The test
    // for empty also has to come before back(), which is undefined on an empty string.
    std::string prompt;
    if (!label.empty()) prompt = label.back() == '\n' ? l7 : s3;
    // From the menus: the prompt follows and one key is read.
    Shown keyed = show(c.mode, c.screen, kTestNone, 5);
    EXPECT_EQ(keyed.out, label + prompt) << "mode " << std::hex << c.mode;
    // This holds for the direct-colour screens too: they print nothing but still wait for their
    // key.
    EXPECT_EQ(keyed.pc->machine().keyboard().taken().size(), 1u) << "mode " << std::hex << c.mode;
    // The same with "pause".
    Shown paused = show(c.mode, c.screen, kTestAuto, kDelayPause);
    EXPECT_EQ(paused.out, label + prompt) << "mode " << std::hex << c.mode;
    // An automatic run with a delay: no prompt and no key.
    Shown timed = show(c.mode, c.screen, kTestAuto, 1);
    EXPECT_EQ(timed.out, label) << "mode " << std::hex << c.mode;
    EXPECT_TRUE(timed.pc->machine().keyboard().taken().empty()) << "mode " << std::hex << c.mode;
  }
}

// The bars use bytes 8 to 71 of each line. Eight pixels per byte puts the first at pixel 64, and
// 64 bytes over sixteen bars gives 4 bytes or 32 pixels each.
TEST(ColorScreens, Mode12hShowsSixteenBarsOf32PixelsFromPixel64) {
  const Shown s = show(0x12, color_test_12h, kTestAuto, 0);
  ASSERT_EQ(s.frame.width, 640);
  ASSERT_EQ(s.frame.height, 480);
  // Lines on both sides of the first and last pattern line are sampled, so a pattern that is one
  // line off is caught.
  for (int y : {20, 39, 40, 41, 200, 439, 440, 479}) {
    for (int x = 0; x < 640; x += 4) {
      const bool inside = y >= 40 && y <= 439 && x >= 64 && x < 576;
      const int expected = s.colour(inside ? (x - 64) / 32 : 0);
      ASSERT_EQ(pixel(s.frame, x, y), expected) << "x " << x << " y " << y;
    }
  }
  // The loop visits every fourth pixel and so misses 63 and 575; these checks cover the edges
  // exactly. Bar 0 has the background's colour, which makes pixel 96 the first place where a bar
  // can be seen.
  EXPECT_EQ(pixel(s.frame, 63, 100), s.colour(0));
  EXPECT_EQ(pixel(s.frame, 64, 100), s.colour(0));
  EXPECT_EQ(pixel(s.frame, 96, 100), s.colour(1));
  EXPECT_EQ(pixel(s.frame, 575, 100), s.colour(15));
  EXPECT_EQ(pixel(s.frame, 576, 100), s.colour(0));
}

// The bank values the drawing selected, in order, from the trace.
std::vector<std::string> bank_writes(const std::vector<std::string>& trace) {
  // A bank select appears as an index write to port 03CE followed by a data write. The data line
  // has ten characters before its value, so substr(10) leaves, for example, "81". Values written
  // to index 11h get a leading slash to keep them apart from those of index 10h.
  std::vector<std::string> banks;
  // Writing the bound as i + 1 keeps the look at the next line in range and also copes with an
  // empty trace, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < trace.size(); ++i) {
    if (trace[i] == "out8 03CE 10") banks.push_back(trace[i + 1].substr(10));
    if (trace[i] == "out8 03CE 11") banks.push_back("/" + trace[i + 1].substr(10));
  }
  return banks;
}

// How many groups of bytes (Map Mask writes) were drawn before each bank select.
std::vector<int> groups_before_banks(const std::vector<std::string>& trace) {
  // The count is cumulative: each entry is the number of groups since the start of the trace, not
  // since the previous bank select. Index 11h is not looked at, so a bank change adds one entry.
  std::vector<int> counts;
  int groups = 0;
  for (size_t i = 0; i + 1 < trace.size(); ++i) {
    if (trace[i] == "out8 03C4 02") ++groups;
    if (trace[i] == "out8 03CE 10") counts.push_back(groups);
  }
  return counts;
}

TEST(ColorScreens, PlanarBarsCrossIntoTheNextBanksWhereTheWindowEnds) {
  {
    const Shown s = show(0x104, color_test_104h, kTestAuto, 0);
    EXPECT_EQ(bank_writes(s.trace), (std::vector<std::string>{"81", "/81"}));
    // Lines 40-511 complete (16 groups each): byte 127 of line 511 ends bank 0.
    EXPECT_EQ(groups_before_banks(s.trace), (std::vector<int>{(512 - 40) * 16}));
    for (int y : {20, 39, 40, 511, 512, 727, 728, 767}) {
      for (int x = 0; x < 1024; x += 8) {
        // Sixteen bars over 128 bytes are 8 bytes, or 64 pixels, each.
        const int expected = s.colour((y >= 40 && y <= 727) ? x / 64 : 0);
        ASSERT_EQ(pixel(s.frame, x, y), expected) << "104h x " << x << " y " << y;
      }
    }
  }
  {
    const Shown s = show(0x106, color_test_106h, kTestAuto, 0);
    EXPECT_EQ(bank_writes(s.trace), (std::vector<std::string>{"81", "/81", "82", "/82"}));
    // Groups of 10 bytes: byte 95 of line 409 (group 9) ends bank 0, byte 31
    // of line 819 (group 3) ends bank 1.
    EXPECT_EQ(groups_before_banks(s.trace), (std::vector<int>{(409 - 80) * 16 + 10, (819 - 80) * 16 + 4}));
    for (int y : {60, 79, 80, 409, 410, 819, 820, 967, 968, 1023}) {
      for (int x = 0; x < 1280; x += 8) {
        const int expected = s.colour((y >= 80 && y <= 967) ? x / 80 : 0);
        ASSERT_EQ(pixel(s.frame, x, y), expected) << "106h x " << x << " y " << y;
      }
    }
  }
}

// The pixel figures follow from the byte arguments of each screen. Mode 102h uses bytes 2 to 97,
// so it starts at pixel 16, and 96 bytes over sixteen bars give 6 bytes or 48 pixels each. The
// last line is one less than the end row.
TEST(ColorScreens, PlanarBarsStandWhereTheirArgumentsPutThem) {
  struct Case {
    uint16_t mode;
    void (*screen)();
    int width, first_pixel, bar_pixels, first_line, last_line;
  };
  const Case cases[] = {
      {0x0D, color_test_0dh, 320, 32, 16, 20, 189},
      {0x0E, color_test_0eh, 640, 64, 32, 10, 179},
      {0x10, color_test_10h, 640, 64, 32, 20, 319},
      {0x102, color_test_102h, 800, 16, 48, 40, 559},
  };
  for (const Case& c : cases) {
    const Shown s = show(c.mode, c.screen, kTestAuto, 0);
    ASSERT_EQ(s.frame.width, c.width) << std::hex << c.mode;
    // These patterns fit in the first 64 KB of each plane, so no bank may be selected at all.
    EXPECT_TRUE(bank_writes(s.trace).empty()) << std::hex << c.mode;
    const int mid = (c.first_line + c.last_line) / 2;
    for (int y : {c.first_line - 1, c.first_line, mid, c.last_line, c.last_line + 1}) {
      for (int x = 0; x < c.width; ++x) {
        const int end = c.first_pixel + 16 * c.bar_pixels;
        const bool inside = y >= c.first_line && y <= c.last_line && x >= c.first_pixel && x < end;
        const int expected = s.colour(inside ? (x - c.first_pixel) / c.bar_pixels : 0);
        ASSERT_EQ(pixel(s.frame, x, y), expected) << std::hex << c.mode << std::dec << " x " << x << " y " << y;
      }
    }
  }
}

TEST(ColorScreens, Mode13hGridBandsHoldSixteenColoursEach) {
  const Shown s = show(0x13, color_test_13h, kTestAuto, 0);
  ASSERT_EQ(s.frame.width, 320);
  for (int y = 8; y < 200; ++y) {  // below the label's text row
    for (int x = 0; x < 320; ++x) {
      const int band = (y - 30) / 10;
      const int expected = (y >= 30 && y < 190) ? band * 16 + x / 20 : 0;
      ASSERT_EQ(pixel(s.frame, x, y), expected) << "x " << x << " y " << y;
    }
  }
}

// The last line of a grid is 30 plus sixteen band heights minus 1: with bands of 25 lines, mode
// 101h ends at 30 + 400 - 1 = 429.
TEST(ColorScreens, PackedVesaGridsAreCompleteBeforeTheLabel) {
  struct Case {
    uint16_t mode;
    void (*screen)();
    int last_x, last_y;  // the grid's last pixel
  };
  const Case cases[] = {{0x101, color_test_101h, 639, 429},
                        {0x103, color_test_103h, 799, 509},
                        {0x105, color_test_105h, 1023, 669},
                        {0x107, color_test_107h, 1279, 989}};
  for (const Case& c : cases) {
    std::vector<int> seen;
    // kTestNone makes the screen wait for a key, so the prompt is written as well and the callback
    // runs twice.
    const Shown s = show(c.mode, c.screen, kTestNone, 0,
                         [&](emu::Machine& m) { seen.push_back(pixel(m.render(), c.last_x, c.last_y)); });
    ASSERT_EQ(seen.size(), 2u) << std::hex << c.mode;  // label, then prompt
    // The last cell has colour 255. Finding it at the first write proves that the drawing was
    // finished before the label.
    EXPECT_EQ(seen[0], 255) << std::hex << c.mode;
    EXPECT_EQ(pixel(s.frame, 0, 29), 0) << std::hex << c.mode;
    // The right end of the first band is colour 15, so the cells span the full width.
    EXPECT_EQ(pixel(s.frame, c.last_x, 30), 15) << std::hex << c.mode;
  }
}

TEST(ColorScreens, CgaBarsTouchTheirLines) {
  struct Case {
    uint16_t mode;
    void (*screen)();
    int first_line, last_line;
  };
  // Mode 06h ends two lines later than the others because each of its runs is 160 bytes long and
  // continues on the next line of the same half: 193 + 2 = 195.
  const Case cases[] = {
      {0x04, color_test_04h, 24, 193}, {0x05, color_test_05h, 24, 193}, {0x06, color_test_06h, 24, 195}};
  for (const Case& c : cases) {
    const Shown s = show(c.mode, c.screen, kTestAuto, 0);
    const emu::Frame& f = s.frame;
    for (int y = 8; y < f.height; ++y) {  // below the label's text row
      const bool touched = y >= c.first_line && y <= c.last_line;
      for (int x = 0; x < f.width; ++x) {
        int expected = 0;
        if (touched) expected = c.mode == 0x06 ? (x >= 320 ? 1 : 0) : x / 80;
        const int got = c.mode == 0x06 ? (pixel(f, x, y) != pixel(f, 0, 100)) : pixel(f, x, y);
        if (c.mode != 0x06) expected = s.colour(expected);
        ASSERT_EQ(got, expected) << std::hex << c.mode << std::dec << " x " << x << " y " << y;
      }
    }
  }
}

TEST(ColorScreens, TwoColourHalvesSetPlaneZeroOnTheRight) {
  struct Case {
    uint16_t mode;
    void (*screen)();
    int first_line, last_line;
  };
  const Case cases[] = {{0x0F, color_test_0fh, 20, 319}, {0x11, color_test_11h, 40, 439}};
  for (const Case& c : cases) {
    const Shown s = show(c.mode, c.screen, kTestAuto, 0);
    const emu::Frame& f = s.frame;
    const auto& rgb = f.rgb;
    // Adds the three colour bytes of a pixel, so any visible brightness counts and the test does
    // not depend on which index plane 0 maps to.
    auto lit = [&](int x, int y) {
      const size_t i = (static_cast<size_t>(y) * f.width + x) * 3;
      return rgb[i] + rgb[i + 1] + rgb[i + 2] > 0;
    };
    for (int y : {c.first_line - 1, c.first_line, c.last_line, c.last_line + 1}) {
      for (int x = 0; x < 640; x += 5) {
        // The left half must look the same as the lines above and below the pattern, since nothing
        // is stored in its planes.
        const bool expected = y >= c.first_line && y <= c.last_line && x >= 320;
        ASSERT_EQ(lit(x, y), expected) << std::hex << c.mode << std::dec << " x " << x << " y " << y;
      }
    }
  }
}

// Each pass draws eight blocks side by side, attributes 0 to 7 in the first and 8 to 15 in the
// second. With 22 repeats, mode 52h covers 44 rows from row 3, which ends at row 46.
TEST(ColorScreens, TextBlocksFillTwoPassesOfRowsOnEveryTextScreen) {
  struct Case {
    uint16_t mode;
    void (*screen)();
    int cols, first_col, block, last_row;  // the pattern covers rows 3..last_row
  };
  const Case cases[] = {
      {0x01, color_test_01h, 40, 0, 5, 22},   {0x02, color_test_02h, 80, 0, 10, 22},
      {0x07, color_test_07h, 80, 0, 10, 22},  {0x50, color_test_50h, 132, 2, 16, 22},
      {0x51, color_test_51h, 132, 2, 16, 22}, {0x52, color_test_52h, 132, 2, 16, 46},
  };
  for (const Case& c : cases) {
    const Shown s = show(c.mode, c.screen, kTestAuto, 0);
    const emu::Frame& f = s.frame;
    ASSERT_EQ(f.cols, c.cols) << std::hex << c.mode;
    // The loop below reads one row past the pattern, so the frame must have it.
    ASSERT_GT(f.rows, c.last_row + 1) << std::hex << c.mode;
    // Half of the pattern's rows belong to each pass: a last row of 22 gives 3 + 10 = 13, and 46
    // gives 3 + 22 = 25.
    const int second_pass = 3 + (c.last_row - 2) / 2;
    for (int row = 2; row <= c.last_row + 1; ++row) {
      for (int col = 0; col < f.cols; ++col) {
        const uint16_t cell = f.cells[row * f.cols + col];
        const bool inside = row >= 3 && row <= c.last_row && col >= c.first_col && col < c.first_col + 8 * c.block;
        if (!inside) {
          // Outside the pattern only the character is checked, so other text or attributes there
          // are allowed.
          ASSERT_NE(cell & 0xFF, 0xDB) << std::hex << c.mode << std::dec << " row " << row << " col " << col;
          continue;
        }
        const int attribute = (col - c.first_col) / c.block + (row >= second_pass ? 8 : 0);
        // A cell holds the character in its low byte and the attribute in its high byte.
        ASSERT_EQ(cell, 0xDB | (attribute << 8)) << std::hex << c.mode << std::dec << " row " << row << " col " << col;
      }
    }
  }
}

TEST(ColorScreens, TextBlocksAndTheCodePage932Character) {
  const Shown forty = show(0x00, color_test_00h, kTestAuto, 0);
  for (int row = 3; row <= 22; ++row) {
    for (int col = 0; col < 40; ++col) {
      const int attribute = col / 5 + (row >= 13 ? 8 : 0);
      ASSERT_EQ(forty.frame.cells[row * forty.frame.cols + col], 0xDB | (attribute << 8))
          << "row " << row << " col " << col;
    }
  }
  EXPECT_NE(forty.frame.cells[23 * forty.frame.cols] & 0xFF, 0xDB);

  // The run is written out here because environment_code has to be set between the reset and the
  // screen, and show has no step for that. Code 5 alone must change the character.
  for (uint16_t code : {0, 1, 3, 5}) {
    Shown s;
    emu::bind(&s.pc->machine());
    reset_program_values();
    run_options.test_kind = kTestAuto;
    environment_code = code;
    set_video_mode(0x03);
    color_test_03h();
    s.frame = s.pc->machine().render();
    emu::bind(nullptr);
    reset_program_values();
    const uint16_t expected_char = code == 5 ? 0x14 : 0xDB;
    // Column 10 begins the second block of the first pass, attribute 1. The last cell of row 22 is
    // block 7 of the second pass, 7 + 8 = 15.
    EXPECT_EQ(s.frame.cells[3 * 80 + 10], expected_char | (1 << 8)) << "code " << code;
    EXPECT_EQ(s.frame.cells[22 * 80 + 79], expected_char | (15 << 8)) << "code " << code;
  }
}

}  // namespace
}  // namespace vtu
