// The timing the card sends, from its registers after a mode set: the
// Modeline of each mode agrees with the rates the frame reports, and the
// numbers follow the CRT controller's fields.
#include "emu/modeline.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "emu/bios/mode_table.h"
#include "emu/bios/testing/test_machine.h"
#include "emu/monitor.h"

namespace emu {
namespace {

using testing::BiosMachine;
constexpr auto kCrtc = Q5820::Block::kCrtc;

struct Shown {
  Frame frame;
  CardTiming timing;
};

Shown set(BiosMachine& pc, uint16_t mode, uint8_t gc13) {
  pc.vga().set_reg(Q5820::Block::kGc, 0x13, gc13);
  EXPECT_TRUE(pc.bios().set_mode(mode)) << std::hex << mode;
  Shown s{pc.machine().render(), {}};
  s.timing = card_timing(pc.vga(), s.frame);
  return s;
}

// Each mode's numbers worked out by hand from its CRTC bytes (the BIOS's
// copy of the loader's table): 105h at 60 Hz has A2 7F 80 83 8A 9F 29 FD:
// total A2h + 5 = 167 characters of 8 dots, 1336; display 80h x 8 = 1024;
// retrace from 8Ah x 8 = 1104 to the next count whose low five bits are
// 1Fh, 159 x 8 = 1272. Vertical total 29h + 300h (07h bits 0 and 5) + 2 =
// 811; retrace from 12h + 300h = 786 to low four bits Ah, 794; display FFh
// + 200h + 1 = 768. Misc Output E3h: both syncs negative.
TEST(Modeline, ExtendedModesAtTheirRefreshChoices) {
  // clang-format off
  struct Case {
    uint16_t mode;
    uint8_t gc13;
    const char* modeline;
  } cases[] = {
      {0x101, 0x00, "Modeline \"m\" 25.175 640 672 768 800 480 490 492 525 -HSync -VSync"},
      {0x101, 0x55, "Modeline \"m\" 31.500 640 688 768 832 480 490 496 530 -HSync -VSync"},
      {0x103, 0x00, "Modeline \"m\" 36.000 800 824 944 1000 600 608 612 634 -HSync -VSync"},
      {0x103, 0x55, "Modeline \"m\" 40.000 800 864 944 1048 600 602 618 634 -HSync -VSync"},
      {0x103, 0xAA, "Modeline \"m\" 50.000 800 872 944 1040 600 606 611 666 -HSync -VSync"},
      {0x105, 0x00, "Modeline \"m\" 44.900 1024 1056 1168 1264 768 778 784 816 -HSync -VSync Interlace"},
      {0x105, 0x55, "Modeline \"m\" 65.000 1024 1104 1272 1336 768 786 794 811 -HSync -VSync"},
      {0x105, 0xAA, "Modeline \"m\" 80.000 1024 1112 1184 1408 768 774 788 809 -HSync -VSync"},
  };
  // clang-format on
  for (uint8_t gc18 : {0x00, 0x40}) {  // the second table times these modes as the first
    Straps straps;
    straps.gc18 = gc18;
    BiosMachine pc(straps);
    for (const Case& c : cases) {
      const Shown s = set(pc, c.mode, c.gc13);
      SCOPED_TRACE(std::string(c.modeline));
      EXPECT_EQ(modeline(s.timing, "m"), c.modeline);
      EXPECT_EQ(s.timing.out_of_order(), "");
      // The rates the window title and the snapshots report.
      EXPECT_DOUBLE_EQ(s.timing.pixel_clock_mhz, s.frame.timing.pixel_clock_mhz);
      EXPECT_DOUBLE_EQ(s.timing.horizontal_khz(), s.frame.timing.horizontal_khz);
      EXPECT_DOUBLE_EQ(s.timing.vertical_hz(), s.frame.timing.vertical_hz);
      EXPECT_EQ(s.timing.interlaced, s.frame.timing.interlaced);
      EXPECT_EQ(timing_notice(s.frame.width, s.frame.height, s.frame.timing),
                timing_notice(s.timing.width, s.timing.height, s.frame.timing));
    }
  }
}

// Every mode of the table, every refresh choice and both tables: the
// numbers give the frame's rates.
TEST(Modeline, EveryModeGivesTheFramesRates) {
  for (uint8_t gc18 : {0x00, 0x40}) {
    Straps straps;
    straps.gc18 = gc18;
    BiosMachine pc(straps);
    for (uint8_t gc13 : {0x00, 0x55, 0xAA, 0xFF}) {
      for (const ModeInfo* m = mode_table_begin(); m != mode_table_end(); ++m) {
        const Shown s = set(pc, m->number, gc13);
        SCOPED_TRACE(modeline(s.timing, std::to_string(m->number)));
        EXPECT_NEAR(s.timing.horizontal_khz(), s.frame.timing.horizontal_khz, 1e-9);
        EXPECT_NEAR(s.timing.vertical_hz(), s.frame.timing.vertical_hz, 1e-9);
        EXPECT_EQ(s.timing.h_display / s.timing.dots_per_pixel, s.frame.width);
        EXPECT_EQ(s.timing.v_display / s.timing.lines_per_pixel, s.frame.height);
      }
    }
  }
}

TEST(Modeline, DoublingAndDotsAPixel) {
  struct Case {
    uint16_t mode;
    uint8_t gc18;
    double dots_per_pixel, lines_per_pixel;
    const char* modeline;
  } cases[] = {
      // 9-dot characters: 80 x 9 dots.
      {0x03, 0x00, 1, 1, "Modeline \"m\" 28.322 720 765 873 900 400 412 414 449 -HSync +VSync"},
      // Two dots a pixel, two lines a row.
      {0x13, 0x00, 2, 2, "Modeline \"m\" 25.175 640 672 768 800 400 412 414 449 -HSync +VSync"},
      // 640x200: lines doubled only.
      {0x0E, 0x00, 1, 2, "Modeline \"m\" 25.175 640 672 768 800 400 412 414 449 -HSync +VSync"},
      // 15-bit colour one byte a dot clock: two dot clocks a pixel.
      {0x110, 0x00, 2, 1, "Modeline \"m\" 65.000 1280 1392 1432 1688 480 493 508 534 -HSync -VSync"},
      // 24-bit colour two bytes a dot clock: a pixel and a half.
      {0x112, 0x40, 1.5, 1, "Modeline \"m\" 50.000 960 1040 1084 1308 480 488 503 522 -HSync -VSync"},
      // Two pixels a clock (CRTC 83h bit 5): the dot clock doubled.
      {0x107, 0x00, 1, 1, "Modeline \"m\" 109.200 1280 1384 1440 1664 1024 1027 1039 1087 -HSync -VSync"},
  };
  for (const Case& c : cases) {
    Straps straps;
    straps.gc18 = c.gc18;
    BiosMachine pc(straps);
    const Shown s = set(pc, c.mode, 0x55);
    SCOPED_TRACE(c.modeline);
    EXPECT_EQ(modeline(s.timing, "m"), c.modeline);
    EXPECT_EQ(s.timing.dots_per_pixel, c.dots_per_pixel);
    EXPECT_EQ(s.timing.lines_per_pixel, c.lines_per_pixel);
    EXPECT_DOUBLE_EQ(s.timing.horizontal_khz(), s.frame.timing.horizontal_khz);
    EXPECT_DOUBLE_EQ(s.timing.vertical_hz(), s.frame.timing.vertical_hz);
  }
}

// The fields that move the syncs, written after a mode set of 101h, as the
// hardware would count them.
TEST(Modeline, SyncFieldsOfTheCrtController) {
  constexpr int kMisc = -1;
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> writes;  // CRTC index (or kMisc), value
    const char* modeline;
  } cases[] = {
      {"as set", {{0x11, 0x0C}}, "Modeline \"m\" 25.175 640 672 768 800 480 490 492 525 -HSync -VSync"},
      {"retrace skew 2 (05h bits 5-6)",
       {{0x05, 0x40}},
       "Modeline \"m\" 25.175 640 688 784 800 480 490 492 525 -HSync -VSync"},
      {"retrace end 19h (05h bits 0-4)",
       {{0x05, 0x19}},
       "Modeline \"m\" 25.175 640 672 712 800 480 490 492 525 -HSync -VSync"},
      {"total and retrace start bit 8 (82h bits 0 and 4)",
       {{0x82, 0x11}},
       "Modeline \"m\" 25.175 640 2720 2816 2848 480 490 492 525 -HSync -VSync"},
      {"vertical retrace end Fh",
       {{0x11, 0x0F}},
       "Modeline \"m\" 25.175 640 672 768 800 480 490 495 525 -HSync -VSync"},
      {"vertical total and retrace start bit 10 (83h bits 0 and 4)",
       {{0x83, 0x11}},
       "Modeline \"m\" 25.175 640 672 768 800 480 1514 1516 1549 -HSync -VSync"},
      {"positive syncs (Misc bits 6-7 clear)",
       {{kMisc, 0x23}},
       "Modeline \"m\" 25.175 640 672 768 800 480 490 492 525 +HSync +VSync"},
      {"positive vertical sync",
       {{kMisc, 0x63}},
       "Modeline \"m\" 25.175 640 672 768 800 480 490 492 525 -HSync +VSync"},
  };
  for (const Case& c : cases) {
    BiosMachine pc;
    set(pc, 0x101, 0x00);
    pc.vga().set_reg(kCrtc, 0xFF, 0x01);  // open CRTC 81h-83h
    for (const auto& [index, value] : c.writes) {
      if (index == kMisc) {
        pc.vga().set_misc(value);
      } else {
        pc.vga().set_reg(kCrtc, uint8_t(index), value);
      }
    }
    const Frame f = pc.machine().render();
    const CardTiming t = card_timing(pc.vga(), f);
    EXPECT_EQ(modeline(t, "m"), c.modeline) << c.what;
    EXPECT_DOUBLE_EQ(t.horizontal_khz(), f.timing.horizontal_khz) << c.what;
    EXPECT_DOUBLE_EQ(t.vertical_hz(), f.timing.vertical_hz) << c.what;
  }
}

// What no Modeline can say: a sync that runs past the end of the line or
// the frame (the 40-column text modes, as on every VGA; the 1280x1024 16-
// colour interlaced set), and a stopped clock.
TEST(Modeline, TimingsAModelineCannotCarry) {
  BiosMachine pc;
  Shown s = set(pc, 0x01, 0x00);
  EXPECT_EQ(modeline(s.timing, "m"), "Modeline \"m\" 28.322 720 792 918 900 400 412 414 449 -HSync +VSync");
  EXPECT_EQ(s.timing.out_of_order(), "the horizontal sync runs outside the line");
  s = set(pc, 0x106, 0x00);
  EXPECT_EQ(modeline(s.timing, "m"),
            "Modeline \"m\" 80.000 1280 1424 1504 1664 1024 1120 1156 1126 -HSync -VSync Interlace");
  EXPECT_EQ(s.timing.out_of_order(), "the vertical sync runs outside the frame");

  // A retrace start past the total: the counter never reaches it.
  set(pc, 0x101, 0x00);
  pc.vga().set_reg(kCrtc, 0x82, 0x10);
  EXPECT_EQ(card_timing(pc.vga(), pc.machine().render()).out_of_order(), "the horizontal sync never starts");
  set(pc, 0x101, 0x00);
  pc.vga().set_reg(kCrtc, 0x83, 0x10);
  EXPECT_EQ(card_timing(pc.vga(), pc.machine().render()).out_of_order(), "the vertical sync never starts");

  set(pc, 0x101, 0x00);
  pc.vga().set_misc(0xEB);                          // the 08h clocks
  pc.vga().set_reg(Q5820::Block::kGc, 0x15, 0x06);  // select one that is not there
  const Frame f = pc.machine().render();
  ASSERT_EQ(f.timing.horizontal_khz, 0);
  const CardTiming stopped = card_timing(pc.vga(), f);
  EXPECT_EQ(stopped.h_total, 0);
  EXPECT_EQ(stopped.out_of_order(), "no clock");
}

}  // namespace
}  // namespace emu
