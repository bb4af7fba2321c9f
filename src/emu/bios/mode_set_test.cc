/*
 * Sets video modes and issues INT 10h calls on an emulated machine, then compares the picture, the
 * controller's registers, the BIOS state and the returned registers with tables of expected
 * values. Control runs from set_mode() or int10() through the BIOS to the emulated controller, and
 * frame() takes a snapshot of what is then displayed. Each test builds its own BiosMachine, so
 * nothing carries over between tests. Inside a test the cases often share one machine on purpose,
 * so that a mode set has to undo what the previous mode left; there the order of the cases
 * matters. Straps are fixed when a machine is built, so cases that differ in them need a machine
 * each.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "emu/bios/mode_table.h"
#include "emu/bios/testing/test_machine.h"
#include "emu/monitor.h"
#include "emu/vga/testing/expected_registers.h"

namespace emu {
namespace {

using testing::BiosMachine;
using vga::testing::crtc_out;
using vga::testing::gc_out;
using vga::testing::seq_out;

// Expected result of one mode set. `text` decides which pair is compared; the other pair stays 0
// in the table and is not looked at.
struct Geometry {
  uint16_t mode;
  bool text;
  int width, height;  // graphics
  int cols, rows;     // text
};

std::string hex(unsigned v) { return base::hex(v) + "h"; }

// clang-format off
constexpr Geometry kGeometry[] = {
  {0x00, true,     0,    0,  40, 25}, {0x01, true,     0,    0,  40, 25},
  {0x02, true,     0,    0,  80, 25}, {0x03, true,     0,    0,  80, 25},
  {0x07, true,     0,    0,  80, 25},
  {0x50, true,     0,    0, 132, 25}, {0x51, true,     0,    0, 132, 25},
  {0x52, true,     0,    0, 132, 50},
  {0x04, false,  320,  200,   0,  0}, {0x05, false,  320,  200,   0,  0},
  {0x06, false,  640,  200,   0,  0}, {0x0D, false,  320,  200,   0,  0},
  {0x0E, false,  640,  200,   0,  0}, {0x0F, false,  640,  350,   0,  0},
  {0x10, false,  640,  350,   0,  0}, {0x11, false,  640,  480,   0,  0},
  {0x12, false,  640,  480,   0,  0}, {0x13, false,  320,  200,   0,  0},
  {0x101, false, 640,  480,   0,  0}, {0x102, false, 800,  600,   0,  0},
  {0x103, false, 800,  600,   0,  0}, {0x104, false, 1024, 768,   0,  0},
  {0x105, false, 1024, 768,   0,  0}, {0x106, false, 1280, 1024,  0,  0},
  {0x107, false, 1280, 1024,  0,  0}, {0x110, false, 640,  480,   0,  0},
  {0x111, false, 640,  480,   0,  0}, {0x112, false, 640,  480,   0,  0},
  {0x113, false, 800,  600,   0,  0}, {0x114, false, 800,  600,   0,  0},
  {0x115, false, 800,  600,   0,  0}, {0x116, false, 1024, 768,   0,  0},
  {0x117, false, 1024, 768,   0,  0},
  // The controller's own numbers of the same modes.
  {0x54, false,  640,  480,   0,  0}, {0x56, false,  800,  600,   0,  0},
  {0x57, false,  800,  600,   0,  0}, {0x59, false, 1024,  768,   0,  0},
  {0x5A, false, 1024,  768,   0,  0}, {0x5B, false, 1280, 1024,   0,  0},
  {0x5E, false, 1280, 1024,   0,  0}, {0x70, false,  640,  480,   0,  0},
  {0x71, false,  640,  480,   0,  0}, {0x72, false,  640,  480,   0,  0},
  {0x73, false,  800,  600,   0,  0}, {0x74, false,  800,  600,   0,  0},
  {0x75, false,  800,  600,   0,  0}, {0x76, false, 1024,  768,   0,  0},
  {0x77, false, 1024,  768,   0,  0},
};
// clang-format on

TEST(ModeSet, EveryModeShowsItsGeometry) {
  // One machine goes through the whole list, so each mode starts from the registers of the one
  // before it. A register that set_mode leaves unprogrammed shows up here as a wrong size in a
  // later mode.
  BiosMachine pc;
  for (const Geometry& g : kGeometry) {
    SCOPED_TRACE("mode " + hex(g.mode));
    ASSERT_TRUE(pc.bios().set_mode(g.mode));
    // The state keeps the number that was asked for, not the table's: 54h finds the entry of its
    // twin 101h, yet set_mode stores 54h.
    EXPECT_EQ(pc.bios().state().mode, g.mode);
    const Frame f = pc.frame();
    EXPECT_EQ(f.text, g.text);
    if (g.text) {
      EXPECT_EQ(f.cols, g.cols);
      EXPECT_EQ(f.rows, g.rows);
      // The frame tells what the controller displays and the state what set_mode copied from the
      // mode table; programs rely on the two agreeing.
      EXPECT_EQ(pc.bios().state().columns, g.cols);
      EXPECT_EQ(pc.bios().state().rows, g.rows);
    } else {
      EXPECT_EQ(f.width, g.width);
      EXPECT_EQ(f.height, g.height);
    }
  }
}

// The height counts twice: in the registers and in load_font, which spreads the packed font table
// to 32 bytes a character. In 51h (14 lines) character 65 is read from font byte 65 * 14 = 910 and
// stored at 65 * 32 = 2080, its rows 14 to 31 blank.
TEST(ModeSet, TextModesUseTheirFontHeight) {
  BiosMachine pc;
  // clang-format off
  const struct { uint16_t mode; int height; } cases[] = {{0x03, 16}, {0x01, 16}, {0x50, 16}, {0x51, 14}, {0x52, 8}};
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + hex(c.mode));
    ASSERT_TRUE(pc.bios().set_mode(c.mode));
    EXPECT_EQ(pc.frame().char_height, c.height);
    EXPECT_EQ(pc.bios().state().char_height, c.height);
  }
}

// set_mode looks the number up before it touches a port, so a refusal must leave both the state
// and the picture of 12h. None of these numbers carries a keep flag (bit 15, or bit 7 below 100h),
// so each is looked up exactly as written.
TEST(ModeSet, RefusesUnknownModesAndKeepsTheCurrentOne) {
  BiosMachine pc;
  ASSERT_TRUE(pc.bios().set_mode(0x12));
  for (uint16_t bad : {0x08, 0x14, 0x4F, 0x55, 0x58, 0x5C, 0x5D, 0x78, 0x100, 0x108, 0x118, 0x7FFF}) {
    SCOPED_TRACE("mode " + hex(bad));
    EXPECT_FALSE(pc.bios().set_mode(bad));
    EXPECT_EQ(pc.bios().state().mode, 0x12);
    EXPECT_EQ(pc.frame().width, 640);
    EXPECT_EQ(pc.frame().height, 480);
  }
}

// A mode is refused when its memory_k exceeds the installed size, so an exact fit passes. 105h
// holds 1024 * 768 = 786432 bytes, too much for 512K but not for 1M. The table's figure decides,
// not the picture's size: 50h has only 132 * 25 * 2 = 6600 bytes of cells and is still refused at
// 256K.
TEST(ModeSet, RefusesModesThatNeedMoreMemoryThanInstalled) {
  // memory strap: 0 = 256K, 1 = 512K, 2 = 1M, 3 = 2M
  // clang-format off
  const struct { uint8_t memory; uint16_t mode; bool ok; } cases[] = {
      {0, 0x03, true},  {0, 0x12, true},  {0, 0x13, true},  {0, 0x101, false}, {0, 0x50, false},
      {0, 0x102, true}, {0, 0x56, true},  {0, 0x104, false}, {0, 0x103, false},  // 800x600x16: 240000 bytes
      {1, 0x101, true}, {1, 0x103, true}, {1, 0x104, true}, {1, 0x105, false}, {1, 0x106, false},
      {1, 0x110, false}, {1, 0x52, false}, {2, 0x105, true}, {2, 0x106, true}, {2, 0x107, false},
      {2, 0x112, true}, {2, 0x114, true}, {2, 0x115, false}, {2, 0x116, false}, {2, 0x76, false},
      {3, 0x107, true}, {3, 0x115, true}, {3, 0x117, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE("memory " + std::to_string(c.memory) + " mode " + hex(c.mode));
    Straps straps;
    straps.memory = c.memory;
    BiosMachine pc(straps);
    EXPECT_EQ(pc.bios().set_mode(c.mode), c.ok);
    // A refused request leaves the machine in 03h, the mode it starts in.
    EXPECT_EQ(pc.bios().state().mode, c.ok ? c.mode : 0x03);
    if (!c.ok) {
      EXPECT_TRUE(pc.frame().text);
    }
  }
}

// AL = 4Fh says the VESA function exists; AH is 00h for success and 01h for failure. The cases run
// in order on one machine, so mode_after of a refused call is the mode set by the last call that
// succeeded.
TEST(ModeSet, VesaReturnCodes) {
  Straps straps;
  straps.memory = 2;
  BiosMachine pc(straps);
  // clang-format off
  const struct { uint16_t bx; uint16_t ax; uint16_t mode_after; } cases[] = {
      {0x0101, 0x004F, 0x101},  // set
      {0x0199, 0x014F, 0x101},  // no such mode
      {0x0107, 0x014F, 0x101},  // needs 2M, 1M installed
      {0x4103, 0x014F, 0x101},  // linear frame buffer asked for
      {0x0003, 0x004F, 0x003},  // a BIOS mode through the VESA call
      {0x8105, 0x004F, 0x105},  // bit 15: memory kept
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE("BX " + hex(c.bx));
    EXPECT_EQ(pc.int10(0x4F02, c.bx).ax, c.ax);
    EXPECT_EQ(pc.bios().state().mode, c.mode_after);
  }
  // The mode is reported without the keep flag although it was set with 8105h, because set_mode
  // strips bit 15 before it stores the number.
  EXPECT_EQ(pc.int10(0x4F03).bx, 0x105);
}

TEST(ModeSet, LeavesTheStateThePatternsRelyOn) {
  BiosMachine pc;
  for (uint16_t mode : {0x03, 0x12, 0x13, 0x101, 0x104, 0x106, 0x111, 0x112}) {
    SCOPED_TRACE("mode " + hex(mode));
    // Leave a mess behind: write mode 2, Set/Reset on, a bit mask, one plane,
    // bank 3, the access registers at the program's values.
    gc_out(pc.vga(), 0xFF, 0x07);
    // In 10h and 11h the value 83h is bit 7, banking on, plus bank 3.
    for (auto [i, v] : {std::pair{0x00, 0x0F}, {0x01, 0x0F}, {0x05, 0x02}, {0x08, 0x3C}, {0x10, 0x83}, {0x11, 0x83}}) {
      gc_out(pc.vga(), i, v);
    }
    seq_out(pc.vga(), 0x02, 0x04);
    gc_out(pc.vga(), 0xFF, 0x03);
    crtc_out(pc.vga(), 0xFF, 0x01);

    ASSERT_TRUE(pc.bios().set_mode(mode));
    EXPECT_EQ(pc.gc(0x00), 0x00) << "Set/Reset";
    EXPECT_EQ(pc.gc(0x01), 0x00) << "Enable Set/Reset";
    // Bits 0-1 are the write mode; the rest of the register differs from mode to mode and is left
    // out of the comparison.
    EXPECT_EQ(pc.gc(0x05) & 0x03, 0x00) << "write mode";
    EXPECT_EQ(pc.gc(0x08), 0xFF) << "Bit Mask";
    // Bit 7 is masked off because program_extended leaves 80h in the extended graphics modes and
    // 00h in the standard ones; both mean bank 0.
    EXPECT_EQ(pc.gc(0x10) & 0x7F, 0x00) << "write bank";
    EXPECT_EQ(pc.gc(0x11) & 0x7F, 0x00) << "read bank";
    EXPECT_EQ(pc.gc(0xFF), 0x03) << "GC FFh put back";
    EXPECT_EQ(pc.crtc(0xFF), 0x01) << "CRTC FFh put back";
    // Text keeps characters, attributes and the font in separate planes, so load_font ends by
    // restoring the mode's own Map Mask instead of opening all four planes.
    if (mode != 0x03) {
      EXPECT_EQ(pc.seq(0x02), 0x0F) << "Map Mask";
    }
    EXPECT_EQ(pc.bios().state().cursor_col, 0);
    EXPECT_EQ(pc.bios().state().cursor_row, 0);
  }
}

// program_extended writes GC 14h for standard modes too. The step from 112h to 52h shows why:
// without that write the 04h of the 24-bit mode would stay in force in a text mode.
TEST(ModeSet, ExtendedDisplayModeRegister) {
  BiosMachine pc;
  // clang-format off
  const struct { uint16_t mode; uint8_t gc14; } cases[] = {
      {0x03, 0x00}, {0x12, 0x00}, {0x13, 0x00}, {0x101, 0x01}, {0x102, 0x00}, {0x104, 0x08}, {0x106, 0x08},
      {0x110, 0x02}, {0x111, 0x03}, {0x112, 0x04}, {0x52, 0x00}, {0x03, 0x00},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + hex(c.mode));
    ASSERT_TRUE(pc.bios().set_mode(c.mode));
    EXPECT_EQ(pc.gc(0x14), c.gc14);
  }
}

TEST(ModeSet, ClearsMemoryUnlessAskedToKeepIt) {
  BiosMachine pc;
  ASSERT_TRUE(pc.bios().set_mode(0x13));
  pc.vga().mem_write(0xA0000 + 1000, 0x2A);
  ASSERT_TRUE(pc.bios().set_mode(0x13));
  EXPECT_EQ(pc.frame().index[1000], 0);
  pc.vga().mem_write(0xA0000 + 1000, 0x2A);
  // AL = 93h is mode 13h with bit 7 set. set_mode takes the flag off, looks up 13h and skips only
  // clear_memory(); the registers and the DAC are loaded as usual.
  pc.int10(0x0093);  // AL bit 7: keep
  EXPECT_EQ(pc.frame().index[1000], 0x2A);

  // The text screen comes back blank with attribute 07h.
  pc.int10(0x0003);
  const Frame f = pc.frame();
  // A cell has the character in the low byte (20h, a space) and the attribute in the high byte
  // (07h).
  EXPECT_EQ(f.cells[0], 0x0720);
  EXPECT_EQ(f.cells[80 * 25 - 1], 0x0720);

  // A packed mode past the first bank.
  ASSERT_TRUE(pc.bios().set_mode(0x105));
  gc_out(pc.vga(), 0xFF, 0x07);
  gc_out(pc.vga(), 0x10, 0x8B);
  pc.vga().mem_write(0xA0000 + 5, 0x11);
  ASSERT_TRUE(pc.bios().set_mode(0x105));
  EXPECT_EQ(pc.frame().index[11 * 65536 + 5], 0);
}

// Whatever memory held before, every mode's whole picture comes out black
// (text: blanks in light grey), to the last pixel of the last bank.
TEST(ModeSet, EveryModeClearsItsWholePicture) {
  for (const ModeInfo* m = mode_table_begin(); m != mode_table_end(); ++m) {
    BiosMachine pc;
    // The fill goes straight into video memory, past the CPU window and its banks, so any stretch
    // the mode's clear does not reach stays visible.
    std::fill(pc.vga().vram().begin(), pc.vga().vram().end(), 0x0F);  // not black in any mode
    ASSERT_TRUE(pc.bios().set_mode(m->number)) << m->number;
    const Frame f = pc.frame();
    if (f.text) {
      const size_t blank = std::count(f.cells.begin(), f.cells.end(), 0x0720);
      EXPECT_EQ(blank, f.cells.size()) << "mode " << std::hex << m->number;
    } else {
      const size_t black = std::count(f.rgb.begin(), f.rgb.end(), 0);
      EXPECT_EQ(black, f.rgb.size()) << "mode " << std::hex << m->number;
    }
  }
}

// chosen_timing shifts GC 13h right by the run's `shift` and keeps two bits as the index of the
// set. The value is read only during a mode set, so each new choice needs another set_mode to take
// effect.
TEST(ModeSet, RefreshChoiceSelectsTheTimings) {
  BiosMachine pc;
  auto set_refresh = [&](uint8_t r) {
    gc_out(pc.vga(), 0xFF, 0x03);
    gc_out(pc.vga(), 0x13, r);
  };
  set_refresh(0x00);
  ASSERT_TRUE(pc.bios().set_mode(0x105));
  EXPECT_TRUE(pc.vga().timing().interlaced);
  EXPECT_EQ(pc.frame().height, 768);
  set_refresh(0x01);  // 1024x768 at 60 Hz
  ASSERT_TRUE(pc.bios().set_mode(0x105));
  EXPECT_FALSE(pc.vga().timing().interlaced);
  EXPECT_NEAR(pc.vga().timing().vertical_hz, 60, 2);
  EXPECT_EQ(pc.frame().height, 768);
  set_refresh(0x10);  // 640x480 at 72 Hz
  ASSERT_TRUE(pc.bios().set_mode(0x101));
  EXPECT_NEAR(pc.vga().timing().vertical_hz, 72, 2);
  // An index at or past the run's `count` becomes count - 1. Only index 0 can be interlaced, so
  // the clamped choice is not.
  set_refresh(0x03);  // beyond the last 1024x768 set: the 72 Hz one
  ASSERT_TRUE(pc.bios().set_mode(0x104));
  EXPECT_FALSE(pc.vga().timing().interlaced);
  EXPECT_EQ(pc.frame().width, 1024);
  // 03h has no timing run: GC 13h still holds 03h but plays no part, and the mode's own register
  // set gives the 70 Hz.
  ASSERT_TRUE(pc.bios().set_mode(0x03));
  EXPECT_FALSE(pc.vga().timing().interlaced);
  EXPECT_NEAR(pc.vga().timing().vertical_hz, 70, 2);
}

TEST(ModeSet, PalettesPerMode) {
  BiosMachine pc;
  ASSERT_TRUE(pc.bios().set_mode(0x13));
  EXPECT_EQ(pc.vga().dac(0x20), (Rgb{0, 0, 0xFF}));  // first hue ring starts at blue
  EXPECT_EQ(pc.vga().dac(0x28), (Rgb{0xFF, 0, 0}));  // red
  EXPECT_EQ(pc.vga().dac(0x1F), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(pc.vga().dac(0x06), (Rgb{0xAA, 0x55, 0x00}));  // brown
  ASSERT_TRUE(pc.bios().set_mode(0x12));
  // The 16 colours through the attribute palette: brown and bright white.
  const Frame f = pc.frame();
  EXPECT_EQ(f.text_colours[6], (Rgb{0xAA, 0x55, 0x00}));
  // ega_colour(14h) has bits 2 and 4 set: bit 2 gives red 2Ah, bit 4 gives green 15h, and blue
  // stays 0. Widened from 6 to 8 bits that is AAh, 55h, 00h.
  EXPECT_EQ(pc.vga().dac(0x14), (Rgb{0xAA, 0x55, 0x00}));
  // With all six bits set each component is 2Ah + 15h = 3Fh, the DAC's maximum, which widens to
  // FFh.
  EXPECT_EQ(pc.vga().dac(0x3F), (Rgb{0xFF, 0xFF, 0xFF}));
}

// The 256-colour and direct-colour modes load the colours the controller
// holds at power-on: a program that draws before any mode set and one that
// draws after see the same palette.
TEST(ModeSet, TheFullPaletteIsThePowerOnPalette) {
  // This controller never sees a mode set, so its DAC is the power-on reference.
  Q5820 fresh;
  fresh.power_on(Straps{});
  // One mode for each kind of model that takes the full set: chain-4, packed and direct colour.
  for (uint16_t mode : {0x13, 0x101, 0x112}) {
    BiosMachine pc;
    ASSERT_TRUE(pc.bios().set_mode(mode));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(pc.vga().dac(i), fresh.dac(i)) << "mode " << mode << " colour " << i;
  }
}

// The colours a monitor shows for the CGA, 200-line and monochrome modes,
// through the attribute palette and the DAC the mode set loaded.
TEST(ModeSet, CgaAndMonochromeModesShowTheirOwnColours) {
  struct Case {
    uint16_t mode;
    int colour;  // attribute palette index
    Rgb shown;
  };
  // In cga_colour index 06h gives 2Ah, 15h, 00h, which is brown; 16h gives 3Fh, 3Fh, 15h, which is
  // yellow, because bit 4 keeps it out of the brown case. In mono_colour 08h gives 2Ah, shown as
  // AAh, and 18h gives 3Fh, shown as FFh.
  const Case cases[] = {
      {0x04, 1, {0x55, 0xFF, 0xFF}},                                   // bright cyan
      {0x04, 2, {0xFF, 0x55, 0xFF}},                                   // bright magenta
      {0x04, 3, {0xFF, 0xFF, 0xFF}},                                   // white
      {0x06, 1, {0xFF, 0xFF, 0xFF}},  {0x0D, 6, {0xAA, 0x55, 0x00}},   // brown
      {0x0D, 9, {0x55, 0x55, 0xFF}},                                   // light blue
      {0x0D, 14, {0xFF, 0xFF, 0x55}},                                  // yellow, not a bright brown
      {0x0E, 14, {0xFF, 0xFF, 0x55}}, {0x0E, 12, {0xFF, 0x55, 0x55}},  // light red
      {0x0E, 15, {0xFF, 0xFF, 0xFF}}, {0x07, 7, {0xAA, 0xAA, 0xAA}},   // normal grey
      {0x07, 15, {0xFF, 0xFF, 0xFF}}, {0x0F, 1, {0xAA, 0xAA, 0xAA}},
  };
  for (const Case& c : cases) {
    BiosMachine pc;
    ASSERT_TRUE(pc.bios().set_mode(c.mode));
    // text_colours is indexed by attribute palette entry and is read here for graphics modes as
    // well as text.
    EXPECT_EQ(pc.frame().text_colours[c.colour], c.shown) << "mode " << c.mode << " colour " << c.colour;
  }
}

// CH and CL carry the first and last scan line of the cursor, with bit 5 of CH hiding it; DH and
// DL carry row and column. Function 03h must return both pairs as they were set.
TEST(ModeSet, CursorShapeAndPosition) {
  BiosMachine pc;
  pc.int10(0x0100, 0, 0x2000 | 0x0F);  // hidden
  EXPECT_FALSE(pc.frame().cursor_visible);
  pc.int10(0x0100, 0, 0x0B0C);  // a line over scan lines 11-12
  Frame f = pc.frame();
  EXPECT_TRUE(f.cursor_visible);
  EXPECT_EQ(f.cursor_start, 11);
  EXPECT_EQ(f.cursor_end, 12);
  pc.int10(0x0200, 0, 0, 0x0C22);  // row 12, column 34
  // A frame is a snapshot, so it has to be taken again after the cursor moves.
  f = pc.frame();
  EXPECT_EQ(f.cursor_col, 0x22);
  EXPECT_EQ(f.cursor_row, 0x0C);
  const platform::Regs r = pc.int10(0x0300);
  EXPECT_EQ(r.dx, 0x0C22);
  EXPECT_EQ(r.cx, 0x0B0C);
}

// The answers to these calls come from the straps, so the first machine is given values that
// differ from the defaults, and the second shows what default straps answer.
TEST(VideoBios, ProbesAnswerFromTheStraps) {
  Straps straps;
  straps.dbcs_5001_al = 0x00;
  straps.dbcs_5001_bx = 0x0051;
  straps.dbcs_4b80_al = 0xAA;
  straps.int7a_al = 0x01;
  BiosMachine pc(straps);
  platform::Regs r = pc.int10(0x5001, 0x1234);
  EXPECT_EQ(r.al(), 0x00);
  EXPECT_EQ(r.bx, 0x0051);
  EXPECT_EQ(pc.int10(0x4B80).al(), 0xAA);
  // INT 7Ah has its own entry point, called directly with a register block.
  platform::Regs s;
  s.ax = 0x0008;
  pc.bios().int7a(s);
  EXPECT_EQ(s.al(), 0x01);

  BiosMachine plain;
  EXPECT_EQ(plain.int10(0x5001).al(), 0xFF);
  EXPECT_EQ(plain.int10(0x4B80).al(), 0x00);
}

// A caller detects an absent function by its registers coming back as they went in, so BX, CX and
// DX get distinct patterns.
TEST(VideoBios, UnknownFunctionsLeaveTheRegisters) {
  BiosMachine pc;
  for (uint16_t ax : {0x0400, 0x2000, 0x4B00, 0x5000, 0x7700, 0xFF12}) {
    const platform::Regs r = pc.int10(ax, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(r.ax, ax);
    EXPECT_EQ(r.bx, 0x1111);
    EXPECT_EQ(r.cx, 0x2222);
    EXPECT_EQ(r.dx, 0x3333);
  }
  // The mode and its 80 columns are read back to show that none of the calls above changed them.
  const platform::Regs mode = pc.int10(0x0F00);
  EXPECT_EQ(mode.al(), 0x03);
  EXPECT_EQ(mode.ah(), 80);
}

TEST(VideoBios, InformationFunctionsAnswerInTheirRegisters) {
  struct Case {
    uint16_t ax_in;
    uint16_t ax, bx, cx, dx;  // after; BX, CX and DX go in as 1111h, 2222h, 3333h
  };
  // For 1130h DL is the last row, 25 - 1 = 18h, while DH keeps its 33h. For 1A00h AL = 1Ah marks
  // the call as supported and BL = 08h is the colour VGA. The refused page switch comes last, so
  // the page check after the loop sees its effect.
  const Case cases[] = {
      {0x1130, 0x1130, 0x1111, 0x0010, 0x3318},  // font information: 16 lines, 25 rows
      {0x1100, 0x1100, 0x1111, 0x2222, 0x3333},  // the other font functions do nothing
      {0x1A00, 0x1A1A, 0x0008, 0x2222, 0x3333},  // colour VGA, no second display
      {0x1A01, 0x1A01, 0x1111, 0x2222, 0x3333},
      {0x0501, 0x0501, 0x1111, 0x2222, 0x3333},  // one display page: page 1 is refused
  };
  BiosMachine pc;
  for (const Case& c : cases) {
    SCOPED_TRACE("AX=" + hex(c.ax_in));
    const platform::Regs r = pc.int10(c.ax_in, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(r.ax, c.ax);
    EXPECT_EQ(r.bx, c.bx);
    EXPECT_EQ(r.cx, c.cx);
    EXPECT_EQ(r.dx, c.dx);
  }
  EXPECT_EQ(pc.int10(0x0F00).bh(), 0) << "the page after 05h";
}

}  // namespace
}  // namespace emu

namespace emu {
namespace {

TEST(Vesa, InformationBlocks) {
  testing::BiosMachine pc;
  // Reads a little-endian word from the emulated machine's memory, where the BIOS writes its
  // blocks.
  auto peek16 = [&](uint16_t seg, uint16_t off) {
    return pc.machine().read8(seg, off) | pc.machine().read8(seg, off + 1) << 8;
  };
  platform::Regs r;
  r.ax = 0x4F00;
  r.es = 0x2000;
  r.di = 0x0100;
  pc.bios().int10(r);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_EQ(pc.machine().read8(0x2000, 0x100), 'V');
  EXPECT_EQ(pc.machine().read8(0x2000, 0x103), 'A');
  EXPECT_EQ(peek16(0x2000, 0x104), 0x0102);
  EXPECT_EQ(peek16(0x2000, 0x112), 32) << "2M in 64K units";
  // Offsets 10Eh and 110h hold a far pointer, offset first. The list lies in the caller's own
  // segment, so it is read through 2000h.
  const uint16_t list = peek16(0x2000, 0x10E);
  EXPECT_EQ(peek16(0x2000, 0x110), 0x2000);
  EXPECT_EQ(peek16(0x2000, list), 0x101);
  // 101h-107h are 7 modes and 110h-117h are 8, so the last of the 15 is entry 14 and the FFFFh
  // that ends the list is entry 15.
  EXPECT_EQ(peek16(0x2000, list + 2 * 14), 0x117);
  EXPECT_EQ(peek16(0x2000, list + 2 * 15), 0xFFFF);

  // clang-format off
  const struct { uint16_t mode; int width, height, pitch, bits, model; } cases[] = {
      {0x101, 640, 480, 640, 8, 4}, {0x104, 1024, 768, 128, 4, 3}, {0x111, 640, 480, 1280, 16, 6},
      {0x112, 640, 480, 2048, 24, 6}, {0x115, 800, 600, 2400, 24, 6},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The previous call's answer is still in the registers; clearing them keeps an old 004Fh from
    // passing as a new one.
    r = {};
    r.ax = 0x4F01;
    r.cx = c.mode;
    r.es = 0x3000;
    r.di = 0;
    pc.bios().int10(r);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(peek16(0x3000, 0x00) & 1, 1);
    EXPECT_EQ(peek16(0x3000, 0x08), 0xA000);
    // The pitch cannot be worked out from width and depth alone. Planar 104h counts one plane,
    // 1024 / 8 = 128, and 112h uses 2048 bytes where 640 * 3 would be 1920, while 115h is exactly
    // 800 * 3 = 2400.
    EXPECT_EQ(peek16(0x3000, 0x10), c.pitch);
    EXPECT_EQ(peek16(0x3000, 0x12), c.width);
    EXPECT_EQ(peek16(0x3000, 0x14), c.height);
    EXPECT_EQ(pc.machine().read8(0x3000, 0x19), c.bits);
    EXPECT_EQ(pc.machine().read8(0x3000, 0x1B), c.model);
  }
  r = {};
  r.ax = 0x4F01;
  r.cx = 0x0120;
  pc.bios().int10(r);
  EXPECT_EQ(r.ax, 0x014F);
}

TEST(Vesa, BankSwitchMovesBothWindows) {
  testing::BiosMachine pc;
  ASSERT_TRUE(pc.bios().set_mode(0x105));
  EXPECT_EQ(pc.int10(0x4F05, 0x0000, 0, 5).ax, 0x004F);
  EXPECT_EQ(pc.gc(0x10), 0x85);
  EXPECT_EQ(pc.gc(0x11), 0x85);
  EXPECT_EQ(pc.int10(0x4F05, 0x0100).dx, 5);
  pc.vga().mem_write(0xA0000 + 7, 0x33);
  EXPECT_EQ(pc.frame().index[5 * 65536 + 7], 0x33);
}

// The BIOS's own timings of every mode, whatever the refresh choice and the
// table strap, are ones a wide monitor syncs to: no mode comes out at half
// its line rate because the card sends one byte a clock.
TEST(ModeSet, EveryModeOfTheTableRunsAtRatesAMonitorTakes) {
  // Bit 6 of GC 18h makes chosen_timing take timing_two_bytes for the modes that have one, so both
  // values are needed to reach both kinds of run.
  for (uint8_t gc18 : {0x00, 0x40}) {
    Straps straps;
    straps.gc18 = gc18;
    BiosMachine pc(straps);
    // These bytes repeat one 2-bit value, 0, 1, 2 or 3, in all four fields, so a run with an even
    // `shift` gets the same index wherever its field lies.
    for (uint8_t refresh : {0x00, 0x55, 0xAA, 0xFF}) {
      for (const ModeInfo* m = mode_table_begin(); m != mode_table_end(); ++m) {
        // The choice must be in place before set_mode, which reads it to pick the timings.
        pc.vga().set_reg(Q5820::Block::kGc, 0x13, refresh);
        ASSERT_TRUE(pc.bios().set_mode(m->number));
        const MonitorTiming t = pc.vga().timing();
        EXPECT_TRUE(syncs_to(monitor_model(MonitorKind::kMultisync), t))
            << std::hex << "mode " << m->number << " GC 13h " << int(refresh) << " GC 18h " << int(gc18) << ": "
            << t.horizontal_khz << " kHz " << t.vertical_hz << " Hz";
      }
    }
  }
}

}  // namespace
}  // namespace emu
