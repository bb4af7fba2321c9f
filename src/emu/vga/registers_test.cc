// The register blocks as a program sees them through the ports: the probe,
// the access levels, the write protection of CRTC 00h-07h, the DAC and the
// attribute flip-flop.
#include <gtest/gtest.h>

#include <vector>

#include "emu/vga/testing/expected_registers.h"

namespace emu::vga::testing {
namespace {

// Drives a powered-on Q5820 through its I/O ports and checks what reads return, using reg() and
// dac() to look at the stored state behind them. That second view matters because a locked
// register reads 00h whether the write was dropped or merely hidden. The fixture powers up with
// default straps, and tests that need other straps or a fresh lock state call power_on again. GC
// FFh and CRTC FFh hold the access levels, so they must be written before the extended registers
// they open. The Probe and StringOutput tests build their own devices instead.
class Registers : public ::testing::Test {
 protected:
  Registers() { vga.power_on(straps()); }
  Q5820 vga;
};

TEST(Probe, WritingZeroThenReadingGivesTheIdentificationStrap) {
  for (uint8_t id : {0x80, 0x88, 0x7F, 0x00, 0xC0}) {
    Q5820 vga;
    vga.power_on(straps(id));
    // GC index FFh stays selected from here on, so the data port accesses below all reach the same
    // register.
    vga.io_write(0x3CE, 0xFF);
    const uint8_t saved = vga.io_read(0x3CF);
    vga.io_write(0x3CF, 0x00);
    EXPECT_EQ(vga.io_read(0x3CF), id) << "id " << int(id);
    EXPECT_EQ(saved, id) << "power-on GC FFh holds 00h, id " << int(id);
    vga.io_write(0x3CF, 0x03);
    EXPECT_EQ(vga.io_read(0x3CF), 0x03) << "id " << int(id);
  }
}

TEST(Probe, APlainVgaHasNoExtendedRegisters) {
  // None of these ids unlocks anything, even with 07h in GC FFh.
  for (uint8_t id : {0x88, 0x7F, 0x00}) {
    Q5820 vga;
    vga.power_on(straps(id, 1));
    gc_out(vga, 0xFF, 0x07);
    for (uint8_t index : {0x0A, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x18}) {
      gc_out(vga, index, 0xA5);
      EXPECT_EQ(gc_in(vga, index), 0x00) << "id " << int(id) << " GC " << int(index);
    }
    crtc_out(vga, 0xFF, 0x01);
    crtc_out(vga, 0x81, 0x01);
    EXPECT_EQ(crtc_in(vga, 0xFF), 0x00) << "id " << int(id);
    EXPECT_EQ(crtc_in(vga, 0x81), 0x00) << "id " << int(id);
    // reg() ignores the locks, so 00h here shows the write was discarded; the port reads above
    // could not tell that from a hidden value.
    EXPECT_EQ(vga.reg(Q5820::Block::kCrtc, 0x81), 0x00) << "the write did not land";
  }
}

// One write attempt: the value put in GC FFh, the GC register tried, and whether it should accept
// and show the value.
struct LockCase {
  uint8_t access;
  uint8_t index;
  bool open;
};

// The access value is compared whole, not bit by bit: 12h and 13h open at 03h or 07h, the others
// here at 07h, while 0Fh leaves 14h shut although it contains every bit of 07h.
TEST_F(Registers, EachExtendedRegisterOpensOnlyAtItsAccessLevel) {
  // clang-format off
  const LockCase cases[] = {
    {0x00, 0x12, false}, {0x03, 0x12, true},  {0x07, 0x12, true},  {0x01, 0x12, false},
    {0x00, 0x13, false}, {0x03, 0x13, true},  {0x07, 0x13, true},  {0x05, 0x13, false},
    {0x03, 0x10, false}, {0x07, 0x10, true},  {0x03, 0x11, false}, {0x07, 0x11, true},
    {0x03, 0x14, false}, {0x07, 0x14, true},  {0x03, 0x15, false}, {0x07, 0x15, true},
    {0x03, 0x18, false}, {0x07, 0x18, true},  {0x0F, 0x14, false},
  };
  // clang-format on
  for (const LockCase& c : cases) {
    // A fresh power-on stops a value stored by an earlier case from passing for a locked write
    // that landed.
    vga.power_on(straps());
    gc_out(vga, 0xFF, c.access);
    gc_out(vga, c.index, 0x84);
    const uint8_t stored = vga.reg(Q5820::Block::kGc, c.index);
    const uint8_t read = gc_in(vga, c.index);
    const uint8_t expect = c.index == 0x12 ? 0x87 : 0x84;  // the memory strap stays in bits 0-1
    SCOPED_TRACE(::testing::Message() << "GC FFh=" << int(c.access) << " GC " << int(c.index));
    if (c.open) {
      EXPECT_EQ(read, expect);
      EXPECT_EQ(stored, expect);
    } else {
      EXPECT_EQ(read, 0x00);
      // Not compared with 00h, because a locked register may hold strap bits: GC 12h keeps its
      // memory code.
      EXPECT_NE(stored, 0x84) << "a locked register took the write";
      // Unlocking afterwards must not bring the refused write to light.
      gc_out(vga, 0xFF, 0x07);
      EXPECT_NE(gc_in(vga, c.index), 0x84);
    }
  }
}

TEST_F(Registers, InterlaceBitOfGc0AIsBehindFullAccess) {
  gc_out(vga, 0xFF, 0x03);
  // At level 03h the register takes the write without bit 7: 85h is stored as 05h.
  gc_out(vga, 0x0A, 0x85);
  EXPECT_EQ(gc_in(vga, 0x0A), 0x05);
  gc_out(vga, 0xFF, 0x07);
  EXPECT_EQ(gc_in(vga, 0x0A), 0x05) << "bit 7 was not taken while locked";
  gc_out(vga, 0x0A, 0x85);
  EXPECT_EQ(gc_in(vga, 0x0A), 0x85);
  gc_out(vga, 0xFF, 0x00);
  EXPECT_EQ(vga.reg(Q5820::Block::kGc, 0x0A), 0x85) << "locking keeps the value";
}

TEST_F(Registers, MemoryStrapBitsOfGc12AreReadOnly) {
  for (uint8_t memory = 0; memory < 4; ++memory) {
    vga.power_on(straps(0xC0, memory));
    gc_out(vga, 0xFF, 0x03);
    EXPECT_EQ(gc_in(vga, 0x12), memory);
    // The write tries to set both strap bits and the 50h below tries to clear them. With memory
    // code 1 the reads give 3Dh and 51h.
    gc_out(vga, 0x12, 0x3F);
    EXPECT_EQ(gc_in(vga, 0x12), 0x3C | memory) << "memory " << int(memory);
    gc_out(vga, 0x12, 0x50);
    EXPECT_EQ(gc_in(vga, 0x12), 0x50 | memory) << "memory " << int(memory);
  }
}

TEST_F(Registers, PowerOnTakesTheStraps) {
  vga.power_on(straps(0xC0, 2, 0x40));
  gc_out(vga, 0xFF, 0x07);
  EXPECT_EQ(gc_in(vga, 0x12), 0x02);
  EXPECT_EQ(gc_in(vga, 0x13), 0x00);
  EXPECT_EQ(gc_in(vga, 0x18), 0x40);
  // Memory code 2 means 256K << 2, which is 1M.
  EXPECT_EQ(vga.vram().size(), 1u << 20);
  EXPECT_EQ(vga.reg(Q5820::Block::kGc, 0xFF), 0x07);
}

TEST_F(Registers, ExtendedCrtcRegistersOpenWithCrtcFFh01) {
  for (uint8_t index : {0x81, 0x82, 0x83}) {
    // Power-on also closes CRTC FFh again, so each index starts out locked.
    vga.power_on(straps());
    crtc_out(vga, index, 0x15);
    EXPECT_EQ(crtc_in(vga, index), 0x00) << "CRTC " << int(index) << " while locked";
    crtc_out(vga, 0xFF, 0x01);
    EXPECT_EQ(crtc_in(vga, index), 0x00) << "the locked write was dropped";
    crtc_out(vga, index, 0x15);
    EXPECT_EQ(crtc_in(vga, index), 0x15);
    // Only 01h was shown to open these registers; 02h closes them again.
    crtc_out(vga, 0xFF, 0x02);
    EXPECT_EQ(crtc_in(vga, index), 0x00);
  }
}

TEST_F(Registers, CrtcProtectionKeepsTimingsExceptLineCompareBit) {
  crtc_out(vga, 0x11, 0x8E);  // protect on
  for (uint8_t index = 0; index <= 6; ++index) {
    const uint8_t before = crtc_in(vga, index);
    // The complement differs from the old value in every bit, so any bit that got through would
    // show.
    crtc_out(vga, index, uint8_t(~before));
    EXPECT_EQ(crtc_in(vga, index), before) << "CRTC " << int(index);
  }
  crtc_out(vga, 0x07, 0x00);
  EXPECT_EQ(crtc_in(vga, 0x07), 0x0F) << "only bit 4 moves (1Fh -> 0Fh)";
  crtc_out(vga, 0x13, 0x50);
  EXPECT_EQ(crtc_in(vga, 0x13), 0x50) << "CRTC 08h up are not protected";
  // Register 11h lies outside the protected range, so clearing its bit 7 lifts the protection.
  crtc_out(vga, 0x11, 0x0E);
  crtc_out(vga, 0x00, 0x2D);
  EXPECT_EQ(crtc_in(vga, 0x00), 0x2D);
}

TEST_F(Registers, CrtcAlsoAnswersAtMonochromePortsWithMiscBit0Clear) {
  vga.io_write(0x3B4, 0x13);
  EXPECT_EQ(vga.io_read(0x3B4), 0xFF) << "colour: 3B4h is not decoded";
  // 66h has bit 0 clear, which makes crtc_port() accept the 3Bxh block.
  vga.io_write(0x3C2, 0x66);
  vga.io_write(0x3B4, 0x13);
  vga.io_write(0x3B5, 0x41);
  EXPECT_EQ(crtc_in(vga, 0x13), 0x41);
  EXPECT_EQ(vga.io_read(0x3CC), 0x66);
}

TEST_F(Registers, IndexPortsReadBackAndUnhandledPortsReadFF) {
  vga.io_write(0x3C4, 0x02);
  EXPECT_EQ(vga.io_read(0x3C4), 0x02);
  vga.io_write(0x3CE, 0x13);
  EXPECT_EQ(vga.io_read(0x3CE), 0x13);
  vga.io_write(0x3D4, 0x82);
  EXPECT_EQ(vga.io_read(0x3D4), 0x82);
  // 3D0h and 3DFh fall in the CRTC block and reach its default case; the others reach the default
  // of the main port switch.
  for (uint16_t port : {0x3C3, 0x3CB, 0x3CD, 0x3D0, 0x3DF, 0x2E8, 0x0060}) {
    EXPECT_EQ(vga.io_read(port), 0xFF) << "port " << std::hex << port;
  }
}

TEST_F(Registers, InputStatusTogglesRetraceAndResetsTheFlipFlop) {
  // These reads also reset the flip-flop, so the first write to 3C0h below is certain to be an
  // index.
  const uint8_t a = vga.io_read(0x3DA), b = vga.io_read(0x3DA);
  EXPECT_EQ(a ^ b, 0x09);
  vga.io_write(0x3C0, 0x01);  // index 01h; the next write would be data
  vga.io_read(0x3DA);
  vga.io_write(0x3C0, 0x02);  // an index again after the reset
  vga.io_write(0x3C0, 0x2A);
  EXPECT_EQ(vga.reg(Q5820::Block::kAttr, 0x02), 0x2A);
  EXPECT_EQ(vga.reg(Q5820::Block::kAttr, 0x01), 0x01) << "palette 01h untouched";
  // The index and data pair above left the flip-flop expecting an index. 22h is index 02h with bit
  // 5 set, so 3C1h then returns palette 02h.
  vga.io_write(0x3C0, 0x22);
  EXPECT_EQ(vga.io_read(0x3C0), 0x22) << "index with the palette address source";
  EXPECT_EQ(vga.io_read(0x3C1), 0x2A);
}

TEST_F(Registers, DacTakesThreeSixBitComponentsAndAdvances) {
  vga.io_write(0x3C8, 0x10);
  for (uint8_t v : {0x3F, 0x00, 0x15, 0x41, 0x02, 0x03}) vga.io_write(0x3C9, v);
  // Six bits widen to eight by repeating the top two at the bottom: 15h gives 54h | 01h = 55h.
  EXPECT_EQ(vga.dac(0x10), (Rgb{0xFF, 0x00, 0x55}));
  EXPECT_EQ(vga.dac(0x11), (Rgb{0x04, 0x08, 0x0C})) << "41h keeps 6 bits";
  EXPECT_EQ(vga.io_read(0x3C8), 0x12);
  vga.io_write(0x3C7, 0x10);
  EXPECT_EQ(vga.io_read(0x3C7), 0x00);
  // Braced initialisers run left to right, so these reads step through the components in order.
  const uint8_t seen[] = {vga.io_read(0x3C9), vga.io_read(0x3C9), vga.io_read(0x3C9), vga.io_read(0x3C9)};
  EXPECT_EQ(seen[0], 0x3F);
  EXPECT_EQ(seen[1], 0x00);
  EXPECT_EQ(seen[2], 0x15);
  EXPECT_EQ(seen[3], 0x01) << "the read index moved to 11h";
  vga.io_write(0x3C6, 0x0F);
  EXPECT_EQ(vga.io_read(0x3C6), 0x0F);
}

// A string output (a palette load) leaves the DAC as its bytes one by one
// would: begun between the components of a colour, ending in the middle of
// one, wrapping past colour FFh, and to a port other than the DAC's.
TEST(StringOutput, IsItsBytesOneByOne) {
  // first_index is the DAC write index. The string itself is count bytes long, and the bytes
  // around it set where in a colour it starts and ends.
  struct Case {
    uint16_t port;
    uint8_t first_index, before, count, after;  // bytes written singly before and after the string
  };
  // The third case starts at the blue of FEh, fills FFh, 00h and 01h, and stops after the green of
  // 02h; the single byte after it completes that colour.
  const Case cases[] = {{0x3C9, 0x00, 0, 255, 0},
                        {0x3C9, 0x40, 1, 7, 2},
                        {0x3C9, 0xFE, 2, 12, 1},
                        {0x3C9, 0x10, 0, 2, 1},
                        {0x3C5, 0x02, 0, 3, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(size_t(c.before) + c.count + c.after);
    // Neighbouring bytes differ, so a component put in the wrong place shows, and many exceed 3Fh,
    // so the cut to 6 bits is tested too.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 5);
    Q5820 strung, single;
    for (Q5820* v : {&strung, &single}) {
      v->power_on(straps());
      v->io_write(0x3C8, c.first_index);
      v->io_write(0x3C4, 0x02);
    }
    for (uint8_t b : bytes) single.io_write(c.port, b);
    for (size_t i = 0; i < c.before; ++i) strung.io_write(c.port, bytes[i]);
    strung.io_write_string(c.port, bytes.data() + c.before, c.count);
    // These bytes land correctly only if the string left the component position where single
    // writes would.
    for (size_t i = c.before + c.count; i < bytes.size(); ++i) strung.io_write(c.port, bytes[i]);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(strung.dac(i), single.dac(i)) << "port " << c.port << " colour " << i;
    EXPECT_EQ(strung.io_read(0x3C8), single.io_read(0x3C8)) << "port " << c.port;
    EXPECT_EQ(strung.reg(Q5820::Block::kSeq, 0x02), single.reg(Q5820::Block::kSeq, 0x02)) << "port " << c.port;
  }
}

TEST_F(Registers, PowerOnDacHoldsTheDefaultColours) {
  EXPECT_EQ(vga.dac(0x00), (Rgb{0, 0, 0}));
  EXPECT_EQ(vga.dac(0x01), (Rgb{0, 0, 0xAA}));
  // Colour 6 is brown: its green is 55h, half the AAh that dark yellow would have.
  EXPECT_EQ(vga.dac(0x06), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(vga.dac(0x0F), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(vga.dac(0x1F), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(vga.dac(0x20), (Rgb{0, 0, 0xFF}));
  EXPECT_EQ(vga.dac(0x28), (Rgb{0xFF, 0, 0}));
  EXPECT_EQ(vga.dac(0x30), (Rgb{0, 0xFF, 0}));
}

TEST_F(Registers, DirectAccessIgnoresLocksAndReselectsTheWindow) {
  // 35h ends in 01b although the default memory strap is 3, so a direct write replaces even the
  // bits that are read-only at the port.
  vga.set_reg(Q5820::Block::kGc, 0x12, 0x35);  // as the state file restores it
  EXPECT_EQ(vga.reg(Q5820::Block::kGc, 0x12), 0x35);
  EXPECT_EQ(gc_in(vga, 0x12), 0x00) << "the port still honours the lock";
  gc_out(vga, 0xFF, 0x03);
  EXPECT_EQ(gc_in(vga, 0x12), 0x35);
  // A restored GC 06h/14h must switch the window like a port write would.
  vga.set_reg(Q5820::Block::kGc, 0x06, 0x05);
  vga.set_reg(Q5820::Block::kGc, 0x14, 0x01);
  vga.set_reg(Q5820::Block::kGc, 0x10, 0x82);
  // Bank 2 starts at 20000h, so window offset 1 lands at 20001h.
  vga.mem_write(0xA0001, 0x66);
  EXPECT_EQ(vga.vram()[0x20001], 0x66);
  vga.set_misc(0x2F);
  EXPECT_EQ(vga.io_read(0x3CC), 0x2F);
  // Each component drops its low two bits and is widened again: 80h becomes 20h, then 80h | 02h =
  // 82h.
  vga.set_dac(5, Rgb{0x40, 0x80, 0xFC});
  EXPECT_EQ(vga.dac(5), (Rgb{0x41, 0x82, 0xFF})) << "stored as 6 bits";
}

}  // namespace
}  // namespace emu::vga::testing
