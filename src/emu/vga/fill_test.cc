// A string store through the window must leave video memory exactly as the
// same bytes written one at a time: every memory model, the write logic in
// and out of its pass-through state, banks, the edge of the window and of
// installed memory.
#include <gtest/gtest.h>

#include <vector>

#include "emu/vga/testing/expected_registers.h"

namespace emu::vga::testing {
namespace {

void linear(Q5820& v) {
  gc_out(v, 0xFF, 0x07);
  gc_out(v, 0x06, 0x05);
  gc_out(v, 0x14, 0x01);
}
void chain4(Q5820& v) {
  seq_out(v, 0x04, 0x0E);
  gc_out(v, 0x05, 0x40);
  gc_out(v, 0x06, 0x05);
  seq_out(v, 0x02, 0x0F);
}
void planar(Q5820& v) {
  seq_out(v, 0x04, 0x06);
  gc_out(v, 0x05, 0x00);
  gc_out(v, 0x06, 0x05);
  seq_out(v, 0x02, 0x0F);
}
void text(Q5820&) {}  // power-on: odd/even at B8000h, planes 0 and 1

// A register write a case makes on top of its base setup.
struct Write {
  bool seq;  // the sequencer's register, else the graphics controller's
  uint8_t index, value;
};
constexpr Write gc(uint8_t index, uint8_t value) { return {false, index, value}; }
constexpr Write seq(uint8_t index, uint8_t value) { return {true, index, value}; }

struct FillCase {
  const char* name;
  uint8_t memory;  // strap: 0 = 256K .. 3 = 2M
  void (*base)(Q5820&);
  std::vector<Write> writes;
  uint32_t address, count;
  uint8_t even, odd;
};

TEST(MemoryFill, LeavesMemoryAsBytesWrittenOneByOne) {
  // clang-format off
  const FillCase cases[] = {
      {"linear, bank 0",                             3, linear, {},                               0xA0000, 0x10000, 0x00, 0x00},
      {"linear, bank 5, odd start, words",           3, linear, {gc(0x10, 0x85)},                 0xA0101, 0x3001,  0x12, 0x34},
      {"linear, last bank of 256K runs past memory", 0, linear, {gc(0x10, 0x84)},                 0xA0000, 0x10000, 0x5A, 0x5A},
      {"linear, starts below the window",            3, linear, {},                               0x9FFF0, 0x40,    0x77, 0x77},
      {"linear, runs past the window",               3, linear, {},                               0xAFFF0, 0x40,    0x66, 0x66},
      {"chain-4, all planes",                        3, chain4, {},                               0xA0000, 0xFA00,  0x00, 0x00},
      {"chain-4, planes 0 and 2",                    3, chain4, {seq(0x02, 0x05)},                0xA0003, 0x800,   0xC3, 0xC3},
      {"chain-4, XOR with the latches",              3, chain4, {gc(0x03, 0x18)},                 0xA0000, 0x800,   0xFF, 0xFF},
      {"planar, all planes",                         3, planar, {},                               0xA0000, 0x9600,  0x00, 0x00},
      {"planar, planes 0 and 1",                     3, planar, {seq(0x02, 0x03)},                0xA0010, 0x200,   0xAA, 0xAA},
      {"planar, bit mask 0Fh",                       3, planar, {gc(0x08, 0x0F)},                 0xA0000, 0x200,   0xFF, 0xFF},
      {"planar, set/reset",                          3, planar, {gc(0x00, 0x05), gc(0x01, 0x0F)}, 0xA0000, 0x200,   0x00, 0x00},
      {"planar, words",                              3, planar, {},                               0xA0000, 0x200,   0x0F, 0xF0},
      {"planar, bank past 256K",                     0, planar, {gc(0xFF, 0x07), gc(0x10, 0x80), gc(0x06, 0x01)},
                                                                                                  0xA0000, 0x20000, 0x11, 0x11},
      {"odd/even text, blanks",                      3, text,   {},                               0xB8000, 0x8000,  0x20, 0x07},
      {"odd/even text, odd start",                   3, text,   {},                               0xB8001, 0x101,   0x1E, 0x41},
      {"odd/even, all four planes",                  3, text,   {seq(0x02, 0x0F)},                0xB8000, 0x400,   0x20, 0x07},
      {"odd/even, write mode 2",                     3, text,   {gc(0x05, 0x12)},                 0xB8000, 0x400,   0x05, 0x0A},
      {"odd/even, past the 32K map",                 3, text,   {},                               0xBFFF0, 0x40,    0x20, 0x07},
  };
  // clang-format on
  for (const FillCase& c : cases) {
    Q5820 filled, written;
    for (Q5820* v : {&filled, &written}) {
      v->power_on(straps(0xC0, c.memory));
      for (size_t i = 0; i < v->vram().size(); ++i) v->vram()[i] = uint8_t(i * 7 + (i >> 11));
      c.base(*v);
      for (const Write& w : c.writes) (w.seq ? seq_out : gc_out)(*v, w.index, w.value);
      v->mem_read(c.address & ~1u);  // the same latches in both
    }
    filled.mem_fill(c.address, c.count, c.even, c.odd);
    for (uint32_t i = 0; i < c.count; ++i) written.mem_write(c.address + i, ((c.address + i) & 1) ? c.odd : c.even);
    EXPECT_TRUE(filled.vram() == written.vram()) << c.name;
  }
}

}  // namespace
}  // namespace emu::vga::testing
