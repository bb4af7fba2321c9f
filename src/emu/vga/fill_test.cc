// A string store or move through the window must leave video memory exactly
// as the same bytes written one at a time, and count the same pages written:
// every memory model, the write logic in and out of its pass-through state,
// banks, the edge of the window and of installed memory.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "emu/vga/testing/expected_registers.h"

namespace emu::vga::testing {
namespace {

// GC FFh goes first: gc_write drops a write to GC 14h until the access register holds 07h. GC 06h
// = 05h puts a 64K window at A0000h, and the extended mode in GC 14h then selects the linear model
// ahead of whatever the sequencer says.
void linear(Q5820& v) {
  gc_out(v, 0xFF, 0x07);
  gc_out(v, 0x06, 0x05);
  gc_out(v, 0x14, 0x01);
}
// Sequencer 04h = 0Eh sets the chain-4 bit, which update_window tests before the odd/even bit. GC
// 05h = 40h leaves write mode 0, so a case that changes the write mode has to keep bit 6 itself,
// as 43h does.
void chain4(Q5820& v) {
  seq_out(v, 0x04, 0x0E);
  gc_out(v, 0x05, 0x40);
  gc_out(v, 0x06, 0x05);
  seq_out(v, 0x02, 0x0F);
}
// Sequencer 04h = 06h has chain-4 clear and sequential addressing set, which leaves the planar
// model as long as no extended mode is on.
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

struct RunCase {
  const char* name;
  uint8_t memory;  // strap: 0 = 256K .. 3 = 2M
  // Runs before `writes`, so a case can override a register of its base.
  void (*base)(Q5820&);
  // Applied in order, which matters for the banks: on the planar base GC FFh = 07h has to come
  // before GC 10h, or the bank write is ignored. The linear base has already opened access.
  std::vector<Write> writes;
  // A CPU address, which may lie outside the window: 40h bytes from 9FFF0h lose their first 10h
  // and store 30h from A0000h on.
  uint32_t address, count;
  // Chosen by the parity of the CPU address, not by the position in the run: a fill from A0101h
  // starts with `odd`.
  uint8_t even, odd;  // a fill's bytes; a copy takes bytes of its own
};

// The pages a run counted written, taken after the setup's were forgotten.
struct After {
  std::vector<uint8_t> vram;
  std::vector<uint32_t> pages;
};

// `run` on a controller set up as the case says, over memory that is not blank.
template <typename Run>
After after(const RunCase& c, Run run) {
  Q5820 v;
  v.power_on(straps(0xC0, c.memory));
  // i * 7 alone repeats every 256 bytes; i >> 11 shifts the pattern by one every 2 KB, so byte 0
  // holds 00h and byte 800h holds 01h. A store that lands in the wrong block, or a kept plane that
  // gets overwritten, then shows up.
  for (size_t i = 0; i < v.vram().size(); ++i) v.vram()[i] = uint8_t(i * 7 + (i >> 11));
  c.base(v);
  for (const Write& w : c.writes) (w.seq ? seq_out : gc_out)(v, w.index, w.value);
  // The write logic mixes these latches into what it stores. At A0000h in the planar and chain-4
  // models they become 00h, 07h, 0Eh and 15h, so an XOR or a partial bit mask has a visible
  // effect. A linear read loads no latches, nor does a read outside the window.
  v.mem_read(c.address & ~1u);  // the same latches in every run
  v.take_written_pages();
  run(v);
  return {std::as_const(v).vram(), v.take_written_pages()};
}

// Some cases aim at one boundary. With 256K each plane holds 10000h bytes, so a planar run of
// 20000h through the 128K map stores just its first half. An odd/even run of 401h bytes ends at
// planar address 400h, vram byte 1000h, which must still be counted although it is the run's only
// byte there.
TEST(MemoryRuns, LeaveMemoryAndWrittenPagesAsBytesWrittenOneByOne) {
  // clang-format off
  const RunCase cases[] = {
      {"linear, bank 0",                             3, linear, {},                               0xA0000, 0x10000, 0x00, 0x00},
      {"linear, bank 5, odd start, words",           3, linear, {gc(0x10, 0x85)},                 0xA0101, 0x3001,  0x12, 0x34},
      {"linear, last bank of 256K runs past memory", 0, linear, {gc(0x10, 0x84)},                 0xA0000, 0x10000, 0x5A, 0x5A},
      {"linear, starts below the window",            3, linear, {},                               0x9FFF0, 0x40,    0x77, 0x77},
      {"linear, runs past the window",               3, linear, {},                               0xAFFF0, 0x40,    0x66, 0x66},
      {"linear, a page's last byte and no more",     3, linear, {},                               0xA0FFF, 0x1,     0x13, 0x13},
      {"chain-4, all planes",                        3, chain4, {},                               0xA0000, 0xFA00,  0x00, 0x00},
      {"chain-4, planes 0 and 2",                    3, chain4, {seq(0x02, 0x05)},                0xA0003, 0x800,   0xC3, 0xC3},
      {"chain-4, XOR with the latches",              3, chain4, {gc(0x03, 0x18)},                 0xA0000, 0x800,   0xFF, 0xFF},
      {"chain-4, write mode 3, plane 1 off",         3, chain4, {gc(0x05, 0x43), seq(0x02, 0x0D)}, 0xA1001, 0x803,  0x5A, 0xA5},
      {"planar, all planes",                         3, planar, {},                               0xA0000, 0x9600,  0x00, 0x00},
      {"planar, planes 0 and 1",                     3, planar, {seq(0x02, 0x03)},                0xA0010, 0x200,   0xAA, 0xAA},
      {"planar, plane 3 alone, words",               3, planar, {seq(0x02, 0x08)},                0xA0011, 0x1FF,   0x81, 0x18},
      {"planar, bit mask 0Fh",                       3, planar, {gc(0x08, 0x0F)},                 0xA0000, 0x200,   0xFF, 0xFF},
      {"planar, set/reset",                          3, planar, {gc(0x00, 0x05), gc(0x01, 0x0F)}, 0xA0000, 0x200,   0x00, 0x00},
      {"planar, set/reset on two planes, rotate 3",  3, planar, {gc(0x00, 0x0A), gc(0x01, 0x03), gc(0x03, 0x03)},
                                                                                                  0xA0100, 0x300,   0x96, 0x69},
      {"planar, write mode 1 (latches)",             3, planar, {gc(0x05, 0x01)},                 0xA2000, 0x1000,  0x00, 0x00},
      {"planar, write mode 2, OR, bit mask 3Ch",     3, planar, {gc(0x05, 0x02), gc(0x03, 0x10), gc(0x08, 0x3C)},
                                                                                                  0xA0001, 0x401,   0x05, 0x0A},
      {"planar, write mode 3, AND",                  3, planar, {gc(0x05, 0x03), gc(0x00, 0x06), gc(0x03, 0x08)},
                                                                                                  0xA0000, 0x400,   0xF0, 0x0F},
      {"planar, words",                              3, planar, {},                               0xA0000, 0x200,   0x0F, 0xF0},
      {"planar, bank past 256K",                     0, planar, {gc(0xFF, 0x07), gc(0x10, 0x80), gc(0x06, 0x01)},
                                                                                                  0xA0000, 0x20000, 0x11, 0x11},
      {"planar, bank 3 of 256K, 128K map",           0, planar, {gc(0xFF, 0x07), gc(0x10, 0x83), gc(0x06, 0x01)},
                                                                                                  0xA8000, 0x18000, 0x22, 0x22},
      {"odd/even text, blanks",                      3, text,   {},                               0xB8000, 0x8000,  0x20, 0x07},
      {"odd/even text, odd start",                   3, text,   {},                               0xB8001, 0x101,   0x1E, 0x41},
      {"odd/even, all four planes",                  3, text,   {seq(0x02, 0x0F)},                0xB8000, 0x400,   0x20, 0x07},
      {"odd/even, write mode 2",                     3, text,   {gc(0x05, 0x12)},                 0xB8000, 0x400,   0x05, 0x0A},
      {"odd/even, past the 32K map",                 3, text,   {},                               0xBFFF0, 0x40,    0x20, 0x07},
      {"odd/even, the last byte opens a page",       3, text,   {},                               0xB8000, 0x401,   0x20, 0x07},
      {"odd/even, before the 32K map",               3, text,   {},                               0xB7FF1, 0x20,    0x20, 0x07},
  };
  // clang-format on
  for (const RunCase& c : cases) {
    std::vector<uint8_t> source(c.count);
    // Starts at 01h and adds one every 256 bytes, so source[0] is 01h and source[256] is 02h; a
    // copy that reads from the wrong place in the source gives different bytes.
    for (uint32_t i = 0; i < c.count; ++i) source[i] = uint8_t(i * 13 + (i >> 8) + 1);
    const After bytes_filled = after(c, [&](Q5820& v) {
      for (uint32_t i = 0; i < c.count; ++i) v.mem_write(c.address + i, ((c.address + i) & 1) ? c.odd : c.even);
    });
    // Equal bytes let store_run compute one planar word for the whole run; two different bytes can
    // take the odd/even path that stores a pair at a time.
    const After filled = after(c, [&](Q5820& v) { v.mem_fill(c.address, c.count, c.even, c.odd); });
    // Compared inside EXPECT_TRUE so that a mismatch prints the case name and not the contents of
    // video memory.
    EXPECT_TRUE(filled.vram == bytes_filled.vram) << c.name << ": fill";
    // Memory alone cannot show this: a byte the Map Mask drops still marks its page. With planes 0
    // and 2 enabled, the chain-4 byte at A0003h belongs to plane 3 and changes nothing, yet
    // counts.
    EXPECT_EQ(filled.pages, bytes_filled.pages) << c.name << ": fill";

    const After bytes_copied = after(c, [&](Q5820& v) {
      for (uint32_t i = 0; i < c.count; ++i) v.mem_write(c.address + i, source[i]);
    });
    // A copy never reports uniform or paired bytes, so it takes the per-byte loops that fills can
    // bypass. Clipping must also advance the source: from 9FFF0h the first byte stored is
    // source[16], D1h.
    const After copied = after(c, [&](Q5820& v) { v.mem_copy(c.address, source.data(), c.count); });
    EXPECT_TRUE(copied.vram == bytes_copied.vram) << c.name << ": copy";
    EXPECT_EQ(copied.pages, bytes_copied.pages) << c.name << ": copy";
  }
}

}  // namespace
}  // namespace emu::vga::testing
