// The CPU window: maps, banks, the edge of installed memory, the planar
// write and read modes, chain-4 and odd/even.
#include <gtest/gtest.h>

#include <array>

#include "emu/vga/testing/expected_registers.h"

namespace emu::vga::testing {
namespace {

using Planes = std::array<uint8_t, 4>;  // a byte in planes 0 to 3

class Window : public ::testing::Test {
 protected:
  void power(uint8_t memory = 3) { vga.power_on(straps(0xC0, memory)); }

  // The window as the extended packed mode leaves it: 64K at A0000h, linear.
  void linear(uint8_t memory = 3) {
    power(memory);
    gc_out(vga, 0xFF, 0x07);
    gc_out(vga, 0x06, 0x05);
    gc_out(vga, 0x14, 0x01);
  }
  // 16-colour planar at A0000h, 64K, write mode 0.
  void planar() {
    power();
    seq_out(vga, 0x04, 0x06);
    gc_out(vga, 0x05, 0x00);
    gc_out(vga, 0x06, 0x05);
    seq_out(vga, 0x02, 0x0F);
  }
  uint8_t plane(uint32_t address, int p) { return vga.vram()[address * 4 + p]; }
  // The byte at `address` in planes 0 to 3.
  Planes planes(uint32_t address) {
    return {plane(address, 0), plane(address, 1), plane(address, 2), plane(address, 3)};
  }
  // Writes fill[p] into plane p at `address`, one plane at a time through the Map Mask.
  void fill_planes(uint32_t address, const Planes& fill) {
    for (int p = 0; p < 4; ++p) {
      seq_out(vga, 0x02, uint8_t(1 << p));
      vga.mem_write(address, fill[p]);
    }
  }

  Q5820 vga;
};

TEST_F(Window, WriteAndReadBanksAreSeparate) {
  linear();
  vga.vram()[0x10010] = 0x11;
  gc_out(vga, 0x10, 0x83);
  gc_out(vga, 0x11, 0x81);
  vga.mem_write(0xA0010, 0x5A);
  EXPECT_EQ(vga.vram()[0x30010], 0x5A);
  EXPECT_EQ(vga.vram()[0x00010], 0x00);
  EXPECT_EQ(vga.mem_read(0xA0010), 0x11) << "reads come from bank 1";
  gc_out(vga, 0x11, 0x03);  // bit 7 clear: no read bank
  EXPECT_EQ(vga.mem_read(0xA0010), 0x00);
  gc_out(vga, 0x10, 0x05);
  vga.mem_write(0xA0020, 0x77);
  EXPECT_EQ(vga.vram()[0x00020], 0x77) << "write bank off";
}

TEST_F(Window, BankedWindowEndsAtFFFFAndTheNextBankStartsAtZero) {
  linear();
  gc_out(vga, 0x10, 0x82);
  vga.mem_write(0xAFFFF, 0xA1);
  gc_out(vga, 0x10, 0x83);
  vga.mem_write(0xA0000, 0xB2);
  EXPECT_EQ(vga.vram()[0x2FFFF], 0xA1);
  EXPECT_EQ(vga.vram()[0x30000], 0xB2);
  vga.mem_write(0xB0000, 0xC3);  // outside the 64K map
  EXPECT_EQ(vga.vram()[0x40000], 0x00);
  EXPECT_EQ(vga.mem_read(0xB0000), 0xFF);
}

TEST_F(Window, MemoryBeyondTheInstalledSizeIsNotThere) {
  struct Case {
    uint8_t memory;
    uint8_t last_bank;  // the last 64K bank installed
  };
  for (const Case c : {Case{0, 3}, Case{1, 7}, Case{2, 15}, Case{3, 31}}) {
    linear(c.memory);
    SCOPED_TRACE(::testing::Message() << "memory code " << int(c.memory));
    gc_out(vga, 0x10, uint8_t(0x80 | c.last_bank));
    gc_out(vga, 0x11, uint8_t(0x80 | c.last_bank));
    vga.mem_write(0xAFFFF, 0x42);
    EXPECT_EQ(vga.mem_read(0xAFFFF), 0x42);
    gc_out(vga, 0x10, uint8_t(0x80 | (c.last_bank + 1)));
    gc_out(vga, 0x11, uint8_t(0x80 | (c.last_bank + 1)));
    vga.mem_write(0xA0000, 0x43);
    EXPECT_EQ(vga.mem_read(0xA0000), 0xFF);
    EXPECT_EQ(vga.vram().size(), (uint32_t(c.last_bank) + 1) << 16);
  }
}

TEST_F(Window, MemoryMapSelectsWhereTheWindowAnswers) {
  struct Case {
    uint8_t gc06;
    uint32_t inside, outside;
  };
  for (const Case c : {Case{0x01, 0xBFFFF, 0x9FFFF}, Case{0x05, 0xA0000, 0xB0000}, Case{0x09, 0xB7FFF, 0xB8000},
                       Case{0x0D, 0xB8000, 0xB7FFF}}) {
    planar();
    gc_out(vga, 0x06, c.gc06);
    vga.mem_write(c.inside, 0x3C);
    vga.mem_write(c.outside, 0x99);
    EXPECT_EQ(vga.mem_read(c.inside), 0x3C) << "GC 06h=" << int(c.gc06);
    EXPECT_EQ(vga.mem_read(c.outside), 0xFF) << "GC 06h=" << int(c.gc06);
    int touched = 0;
    for (uint8_t b : vga.vram()) touched += b == 0x99;
    EXPECT_EQ(touched, 0) << "GC 06h=" << int(c.gc06);
  }
}

TEST_F(Window, PlanarBankSelects64KOfEachPlane) {
  planar();
  gc_out(vga, 0xFF, 0x07);
  gc_out(vga, 0x10, 0x81);
  seq_out(vga, 0x02, 0x05);
  vga.mem_write(0xA0003, 0xF0);
  EXPECT_EQ(planes(0x10003), (Planes{0xF0, 0x00, 0xF0, 0x00}));
  EXPECT_EQ(plane(0x00003, 0), 0x00);
}

TEST_F(Window, MapMaskAndSetResetAndBitMask) {
  planar();
  seq_out(vga, 0x02, 0x06);
  vga.mem_write(0xA0000, 0xFF);
  EXPECT_EQ(planes(0), (Planes{0x00, 0xFF, 0xFF, 0x00}));

  // Set/Reset on planes 0 and 3 with colour 1001b, Bit Mask 0Fh; planes 1
  // and 2 take the CPU byte; the bits outside the mask come from the latches.
  seq_out(vga, 0x02, 0x0F);
  gc_out(vga, 0x00, 0x09);
  gc_out(vga, 0x01, 0x09);
  gc_out(vga, 0x08, 0x0F);
  vga.mem_read(0xA0000);  // latches: 00 FF FF 00
  vga.mem_write(0xA0000, 0x35);
  EXPECT_EQ(planes(0), (Planes{0x0F, 0xF5, 0xF5, 0x0F}));
}

TEST_F(Window, WriteModesRotateAndFunctions) {
  struct Case {
    const char* name;
    uint8_t mode, rotate, set_reset, enable, mask, cpu;
    Planes expect;  // latches hold 0F, F0, 00, FF
  };
  // clang-format off
  const Case cases[] = {
    {"mode 0 copy",         0x00, 0x00, 0x00, 0x00, 0xFF, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
    {"mode 0 rotate 4",     0x00, 0x04, 0x00, 0x00, 0xFF, 0x3A, {0xA3, 0xA3, 0xA3, 0xA3}},
    {"mode 0 AND",          0x00, 0x08, 0x00, 0x00, 0xFF, 0x3C, {0x0C, 0x30, 0x00, 0x3C}},
    {"mode 0 OR",           0x00, 0x10, 0x00, 0x00, 0xFF, 0x3C, {0x3F, 0xFC, 0x3C, 0xFF}},
    {"mode 0 XOR",          0x00, 0x18, 0x00, 0x00, 0xFF, 0x3C, {0x33, 0xCC, 0x3C, 0xC3}},
    {"mode 0 mask",         0x00, 0x00, 0x00, 0x00, 0x81, 0xFF, {0x8F, 0xF1, 0x81, 0xFF}},
    {"mode 1 latches",      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, {0x0F, 0xF0, 0x00, 0xFF}},
    {"mode 2 colour 0101b", 0x02, 0x00, 0x00, 0x00, 0xFF, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
    {"mode 2 masked",       0x02, 0x00, 0x00, 0x00, 0x3C, 0x0A, {0x03, 0xFC, 0x00, 0xFF}},
    {"mode 3 set/reset",    0x03, 0x00, 0x06, 0x00, 0xFF, 0xF0, {0x0F, 0xF0, 0xF0, 0x0F}},
    {"mode 3 mask & data",  0x03, 0x00, 0x0F, 0x00, 0x3C, 0xF0, {0x3F, 0xF0, 0x30, 0xFF}},
  };
  // clang-format on
  for (const Case& c : cases) {
    planar();
    // Fill the latches from address 100h: planes hold 0F, F0, 00, FF.
    fill_planes(0xA0100, {0x0F, 0xF0, 0x00, 0xFF});
    seq_out(vga, 0x02, 0x0F);
    vga.mem_read(0xA0100);
    gc_out(vga, 0x05, c.mode);
    gc_out(vga, 0x03, c.rotate);
    gc_out(vga, 0x00, c.set_reset);
    gc_out(vga, 0x01, c.enable);
    gc_out(vga, 0x08, c.mask);
    vga.mem_write(0xA0200, c.cpu);
    EXPECT_EQ(planes(0x200), c.expect) << c.name;
  }
}

TEST_F(Window, ReadMapSelectAndColourCompare) {
  planar();
  const Planes fill = {0xF0, 0xCC, 0xAA, 0x00};
  fill_planes(0xA0040, fill);
  for (uint8_t map = 0; map < 4; ++map) {
    gc_out(vga, 0x04, map);
    EXPECT_EQ(vga.mem_read(0xA0040), fill[map]) << "read map " << int(map);
  }
  // Read mode 1: pixels whose colour is 0111b (planes 0, 1, 2 set).
  gc_out(vga, 0x05, 0x08);
  gc_out(vga, 0x02, 0x07);
  gc_out(vga, 0x07, 0x0F);
  EXPECT_EQ(vga.mem_read(0xA0040), 0x80);
  gc_out(vga, 0x07, 0x01);  // only plane 0 counts: colour bit 0 set
  EXPECT_EQ(vga.mem_read(0xA0040), 0xF0);
}

TEST_F(Window, ChainFourPutsEachByteInThePlaneOfItsLowBits) {
  power();
  seq_out(vga, 0x04, 0x0E);
  gc_out(vga, 0x05, 0x40);
  gc_out(vga, 0x06, 0x05);
  seq_out(vga, 0x02, 0x0D);  // plane 1 off
  for (uint32_t i = 0; i < 8; ++i) vga.mem_write(0xA0000 + i, uint8_t(0x10 + i));
  for (uint32_t i = 0; i < 8; ++i) {
    const uint8_t expect = (i & 3) == 1 ? 0 : uint8_t(0x10 + i);
    EXPECT_EQ(plane(i >> 2, i & 3), expect) << "byte " << i;
    EXPECT_EQ(vga.mem_read(0xA0000 + i), expect) << "byte " << i;
  }
  vga.mem_write(0xAFA00, 0x99);
  EXPECT_EQ(vga.vram()[0xFA00], 0x99);
}

TEST_F(Window, OddEvenSplitsCharactersAndAttributes) {
  power();  // the power-on state is colour text at B8000h
  vga.mem_write(0xB8000, 'A');
  vga.mem_write(0xB8001, 0x1E);
  vga.mem_write(0xB8002, 'B');
  vga.mem_write(0xB8003, 0x07);
  EXPECT_EQ(plane(0, 0), 'A');
  EXPECT_EQ(plane(0, 1), 0x1E);
  EXPECT_EQ(plane(2, 0), 'B');
  EXPECT_EQ(plane(2, 1), 0x07);
  EXPECT_EQ(plane(1, 0), 0x00) << "odd planar addresses are not used";
  EXPECT_EQ(vga.mem_read(0xB8001), 0x1E);
  EXPECT_EQ(vga.mem_read(0xB8002), 'B');
  EXPECT_EQ(vga.mem_read(0xA0000), 0xFF) << "the text map is B8000h only";
}

}  // namespace
}  // namespace emu::vga::testing
