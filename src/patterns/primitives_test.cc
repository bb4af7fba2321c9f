#include "patterns/primitives.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/program_values.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/testing/machine_fixture.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/memory.h"

namespace vtu {
namespace {

// A machine on a virtual clock that advances a whole second per reading, so
// the number of readings a wait took shows in the next reading.
class ClockMachine : public emu::testing::MachineFixture {
 public:
  explicit ClockMachine(int start_second, int step_ms = 1000)
      : MachineFixture({}, emu::testing::Binding::kBound, {start_second, step_ms}) {}
};

TEST(WaitSeconds, EndsAfterTheSecondsFieldChangedNTimes) {
  struct Case {
    int start;
    int16_t seconds;
    int next_reading;  // the reading after the wait: one more second each reading
  };
  const Case cases[] = {
      {57, 0, 58},    // one reading, no wait
      {57, -3, 58},   // a negative count is no wait either
      {57, 5, 3},     // 57 58 59 0 1 2: ends on 2 across the minute
      {10, 1, 12},    // 10 11
      {30, 59, 30},   // the longest wait within a minute: ends on 29
      {0, 60, 1},     // a whole minute ends too, on 0
      {45, 150, 16},  // two and a half minutes end on 15
  };
  for (const Case& c : cases) {
    ClockMachine m(c.start);
    wait_seconds(c.seconds);
    EXPECT_EQ(platform::clock_seconds(), c.next_reading) << "start " << c.start << " wait " << c.seconds;
  }
}

TEST(WaitSeconds, FiveFromSecondFiftySevenEndsOnSecondTwoWithQuarterSecondReadings) {
  ClockMachine m(57, 250);
  wait_seconds(5);
  EXPECT_EQ(platform::clock_seconds(), 2);
}

struct HoldCase {
  const char* name;
  int16_t test_kind, delay;
  bool takes_key;
  int readings;  // clock readings the hold took, plus the one after it
};

TEST(HoldScreen, KeyOrDelayByTheRunOptions) {
  const HoldCase cases[] = {
      {"interactive, delay 5", kTestNone, 5, true, 1}, {"interactive, no delay", kTestNone, 0, true, 1},
      {"autotest, delay 5", kTestAuto, 5, false, 7},   {"autotest, delay 0", kTestAuto, 0, false, 2},
      {"log, pause", kTestLog, kDelayPause, true, 1},  {"autotest, pause", kTestAuto, kDelayPause, true, 1},
  };
  for (const HoldCase& c : cases) {
    ClockMachine m(20);
    reset_program_values();
    run_options.test_kind = c.test_kind;
    run_options.delay = c.delay;
    m.machine().keyboard().push(0x1C0D);  // ENTER
    m.machine().keyboard().push(0x1E61);  // a
    const int before = platform::clock_seconds();
    hold_screen();
    const int after = platform::clock_seconds();
    EXPECT_EQ(m.machine().keyboard().taken().size(), c.takes_key ? 1u : 0u) << c.name;
    EXPECT_EQ((after - before + 60) % 60, c.readings) << c.name;
    EXPECT_EQ(waits_for_key(), c.takes_key) << c.name;
  }
  reset_program_values();
}

TEST(HoldScreen, AnExtendedKeyLeavesItsScanCodeForTheNextRead) {
  ClockMachine m(0);
  reset_program_values();
  m.machine().keyboard().push(0x4800);  // UP: 00h, then 48h
  hold_screen();
  EXPECT_EQ(platform::con_read_key(), 0x48);
}

// The mode a BIOS call set, from the trace.
std::vector<std::string> mode_set_lines(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const auto& line : trace) {
    if (line.rfind("int 10 AX=00", 0) == 0 || line.rfind("int 10 AX=4F02", 0) == 0) {
      out.push_back(line.substr(0, line.find(" CX=")));
    }
  }
  return out;
}

TEST(SetVideoMode, BiosBelow100hVesaFrom100h) {
  harness::TestPc pc;
  emu::bind(&pc.machine());
  pc.machine().trace().clear();
  set_video_mode(0x03);
  set_video_mode(0x52);
  set_video_mode(0x77);
  set_video_mode(0xFF);
  set_video_mode(0x100);
  set_video_mode(0x117);
  emu::bind(nullptr);
  const auto lines = mode_set_lines(pc.trace());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].substr(0, 14), "int 10 AX=0003");
  EXPECT_EQ(lines[1].substr(0, 14), "int 10 AX=0052");
  EXPECT_EQ(lines[2].substr(0, 14), "int 10 AX=0077");
  EXPECT_EQ(lines[3].substr(0, 14), "int 10 AX=00FF");
  EXPECT_EQ(lines[4], "int 10 AX=4F02 BX=0100");
  EXPECT_EQ(lines[5], "int 10 AX=4F02 BX=0117");
}

TEST(SelectBank, ThreeGraphicsControllerWritesInOrder) {
  harness::TestPc pc;
  emu::bind(&pc.machine());
  pc.machine().trace().clear();
  select_bank(2);
  emu::bind(nullptr);
  const std::vector<std::string> expected = {"out8 03CE FF", "out8 03CF 07", "out8 03CE 10",
                                             "out8 03CF 82", "out8 03CE 11", "out8 03CF 82"};
  EXPECT_EQ(pc.trace(), expected);
}

// Runs `draw` in `mode` on a fresh machine and hands back the cells.
emu::Frame text_after(uint16_t mode, void (*draw)()) {
  harness::TestPc pc;
  emu::bind(&pc.machine());
  set_video_mode(static_cast<int16_t>(mode));
  draw();
  emu::Frame f = pc.machine().render();
  emu::bind(nullptr);
  return f;
}

TEST(DrawColorBlocks, TwoPassesOfEightColoursFillRowsFromTheGivenRow) {
  const emu::Frame f = text_after(0x52, [] { draw_color_blocks(3, 2, 16, 22, 130, 0xDB); });
  ASSERT_EQ(f.cols, 132);
  ASSERT_GE(f.rows, 50);
  for (int row = 0; row < 50; ++row) {
    for (int col = 0; col < 132; ++col) {
      const uint16_t cell = f.cells[row * f.cols + col];
      const bool inside = row >= 3 && row <= 46 && col >= 2 && col <= 129;
      if (!inside) {
        ASSERT_NE(cell & 0xFF, 0xDB) << "row " << row << " col " << col;
        continue;
      }
      const int attribute = (col - 2) / 16 + (row >= 25 ? 8 : 0);
      ASSERT_EQ(cell, 0xDB | (attribute << 8)) << "row " << row << " col " << col;
    }
  }
}

TEST(DrawCharacterSet, SeventeenCodesARowAnd255AloneOnTheLastRow) {
  const emu::Frame f = text_after(0x03, [] { draw_character_set(4, 10); });
  for (int code = 0; code < 256; ++code) {
    const int row = 4 + code / 17, col = 10 + code % 17;
    ASSERT_EQ(f.cells[row * f.cols + col] & 0xFF, code) << "code " << code;
    ASSERT_EQ(f.cells[row * f.cols + col] >> 8, 0x07) << "code " << code;
  }
  EXPECT_EQ(f.cells[19 * f.cols + 11] & 0xFF, 0x20);  // nothing beside 255
  EXPECT_EQ(f.cursor_row, 19);
  EXPECT_EQ(f.cursor_col, 10);
}

// The byte at a linear address of video memory, read back through the window.
uint8_t linear_byte(uint32_t address) {
  select_bank(static_cast<uint8_t>(address >> 16));
  return platform::peek8(0xA000, static_cast<uint16_t>(address));
}

TEST(DrawColorGrid, StartsAtTheUnsignedOffsetOfLine30) {
  harness::TestPc pc;
  emu::bind(&pc.machine());
  set_video_mode(0x107);
  draw_color_grid({30, 0, 1280, 1024, 16, 16, 80, 60});
  EXPECT_EQ(linear_byte(38399), 0);  // just before the grid
  EXPECT_EQ(linear_byte(38400), 0);  // colour 0 of band 0
  EXPECT_EQ(linear_byte(38400 + 80), 1);
  EXPECT_EQ(linear_byte(38400 + 1279), 15);
  // Band 15, block 15 ends the grid on line 30 + 16 * 60 - 1 = 989.
  EXPECT_EQ(linear_byte(989u * 1280 + 1279), 255);
  EXPECT_EQ(linear_byte(990u * 1280), 0);
  // Line 51 crosses the first bank end: 65535 = 51 * 1280 + 255, block 3.
  EXPECT_EQ(linear_byte(65535), 3);
  EXPECT_EQ(linear_byte(65536), 3);
  emu::bind(nullptr);
}

// A line longer than the buffer the grid makes its lines in is stored block
// by block: the same stream of bytes, across the window ends.
TEST(DrawColorGrid, LinesLongerThanItsLineBufferFollowTheSameStream) {
  harness::TestPc pc;
  emu::bind(&pc.machine());
  set_video_mode(0x107);
  // Two bands a pass of three lines of two blocks of 2000 bytes, until the
  // colours pass 255: 128 bands, 1,536,000 bytes from offset 0.
  draw_color_grid({0, 0, 1280, 1024, 2, 2, 2000, 3});
  for (uint32_t at : {0u, 1999u, 2000u, 3999u, 4000u, 65535u, 65536u, 12000u, 1535999u, 777777u}) {
    const uint32_t band = at / 4000 / 3, second_block = at % 4000 >= 2000 ? 1 : 0;
    ASSERT_EQ(linear_byte(at), static_cast<uint8_t>(band * 2 + second_block)) << "byte " << at;
  }
  EXPECT_EQ(linear_byte(1536000), 0);
  emu::bind(nullptr);
}

// A fresh machine bound for direct calls, in `mode` on the automatic run (so
// that a screen holds without a wait); unbound again when it goes.
class AutoRunIn {
 public:
  explicit AutoRunIn(uint16_t mode) {
    emu::bind(&pc.machine());
    reset_program_values();
    run_options.test_kind = kTestAuto;
    set_video_mode(static_cast<int16_t>(mode));
  }
  ~AutoRunIn() {
    emu::bind(nullptr);
    reset_program_values();
  }
  harness::TestPc pc;
};

struct RampCase {
  uint16_t mode;
  HueRampLayout layout;
  uint32_t row_bytes;  // from one row's first written byte to the next row's
  uint32_t first;      // first written byte of row 0
  std::vector<uint8_t> red;
};

TEST(DrawHueRamp, EveryRowStartsAtPureRed) {
  const RampCase cases[] = {
      {0x110, {640, 480, 32, 0}, 1282, 2, {0x00, 0x7C}},
      {0x111, {640, 480, 32, 32}, 1282, 2, {0x00, 0xF8}},
      {0x117, {1024, 768, 32, 32}, 2050, 2, {0x00, 0xF8}},
      {0x112, {682, 480, 256, 0}, 2048, 0, {0x00, 0x00, 0xFF}},
      {0x115, {800, 600, 256, 0}, 2400, 0, {0x00, 0x00, 0xFF}},
  };
  for (const RampCase& c : cases) {
    AutoRunIn machine(c.mode);
    draw_hue_ramp(c.layout);
    for (uint32_t row = 0; row < static_cast<uint32_t>(c.layout.rows); row += 37) {
      const uint32_t at = c.first + row * c.row_bytes;
      for (size_t i = 0; i < c.red.size(); ++i) {
        ASSERT_EQ(linear_byte(at + i), c.red[i])
            << "mode " << std::hex << c.mode << std::dec << " row " << row << " byte " << i;
      }
    }
  }
}

TEST(DrawHueRamp, CornersOfTheHueCircleInEachPixelFormat) {
  struct Corner {
    int pixel;                   // of row 0
    std::vector<uint8_t> bytes;  // as stored, lowest address first
  };
  struct Case {
    uint16_t mode;
    HueRampLayout layout;
    uint32_t first, pixel_bytes;
    std::vector<Corner> corners;  // yellow, green, cyan, blue, magenta, red again
  };
  // clang-format off
  const Case cases[] = {
      {0x110, {640, 480, 32, 0}, 2, 2,
       {{31, {0xE0, 0x7F}}, {62, {0xE0, 0x03}}, {93, {0xFF, 0x03}},
        {124, {0x1F, 0x00}}, {155, {0x1F, 0x7C}}, {186, {0x00, 0x7C}}, {187, {0x20, 0x7C}}}},
      {0x111, {640, 480, 32, 32}, 2, 2,
       {{63, {0xE0, 0xFF}}, {94, {0xE0, 0x07}}, {125, {0xFF, 0x07}},
        {188, {0x1F, 0x00}}, {219, {0x1F, 0xF8}}, {250, {0x00, 0xF8}}, {251, {0x20, 0xF8}}}},
      {0x112, {682, 480, 256, 0}, 0, 3,
       {{85, {0x00, 0xFF, 0xFF}}, {170, {0x00, 0xFF, 0x00}}, {255, {0xFF, 0xFF, 0x00}},
        {340, {0xFF, 0x00, 0x00}}, {425, {0xFF, 0x00, 0xFF}}, {510, {0x00, 0x00, 0xFF}},
        {511, {0x00, 0x03, 0xFF}}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    AutoRunIn machine(c.mode);
    draw_hue_ramp(c.layout);
    for (const Corner& k : c.corners) {
      const uint32_t at = c.first + static_cast<uint32_t>(k.pixel) * c.pixel_bytes;
      for (size_t i = 0; i < k.bytes.size(); ++i) {
        ASSERT_EQ(linear_byte(at + i), k.bytes[i])
            << "mode " << std::hex << c.mode << std::dec << " pixel " << k.pixel << " byte " << i;
      }
    }
  }
}

// A row longer than the buffer the ramp makes its rows in goes on round the
// hue circle (250 pixels in 5:6:5) rather than starting it again.
TEST(DrawHueRamp, RowsLongerThanItsRowBufferGoOnRoundTheCircle) {
  AutoRunIn machine(0x117);
  draw_hue_ramp({1100, 20, 32, 32});
  const uint32_t row = 2 + 3 * (2 + 1100 * 2);  // row 3's first pixel
  for (uint32_t pixel : {1024u, 1099u, 1050u}) {
    const uint32_t same = pixel % 250;
    for (uint32_t i = 0; i < 2; ++i) {
      ASSERT_EQ(linear_byte(row + pixel * 2 + i), linear_byte(row + same * 2 + i)) << "pixel " << pixel;
    }
  }
  EXPECT_EQ(linear_byte(row), 0x00);
  EXPECT_EQ(linear_byte(row + 1), 0xF8);
  EXPECT_EQ(linear_byte(row + 24 * 2 + 1), 0xFB) << "24 steps from red to yellow";
}

TEST(DrawHueRamp, TheTwentyFourBit800RampSplitsPixel21845AcrossTheBank) {
  AutoRunIn machine(0x115);
  harness::TestPc& pc = machine.pc;
  pc.machine().trace().clear();
  draw_hue_ramp({800, 600, 256, 0});
  // 1,440,000 bytes: banks 1 to 21 selected once each, in order.
  std::vector<std::string> banks;
  for (size_t i = 0; i + 1 < pc.trace().size(); ++i) {
    if (pc.trace()[i] == "out8 03CE 10") banks.push_back(pc.trace()[i + 1]);
  }
  ASSERT_EQ(banks.size(), 21u);
  EXPECT_EQ(banks.front(), "out8 03CF 81");
  EXPECT_EQ(banks.back(), "out8 03CF 95");
  // Pixel 21845 is pixel 245 of row 27: on the green -> cyan edge, B = 75 x 3.
  EXPECT_EQ(linear_byte(65535), 0xE1);  // B, last byte of bank 0
  EXPECT_EQ(linear_byte(65536), 0xFF);  // G, first of bank 1
  EXPECT_EQ(linear_byte(65537), 0x00);  // R
  EXPECT_EQ(linear_byte(65538), 0xE4);  // the next pixel's B
}

TEST(DrawHueRamp, PaddedTwentyFourBitRowsDropThePixelAtTheWindowEnd) {
  AutoRunIn machine(0x112);
  draw_hue_ramp({682, 480, 256, 0});
  // Row 31 ends at offset FFFBh without its pixel 681; row 32 starts bank 1.
  EXPECT_EQ(linear_byte(31u * 2048 + 680 * 3 + 2), linear_byte(680 * 3 + 2));
  EXPECT_EQ(linear_byte(0xFFFB), 0x00);
  EXPECT_EQ(linear_byte(65536 + 2), 0xFF);
}

}  // namespace
}  // namespace vtu
