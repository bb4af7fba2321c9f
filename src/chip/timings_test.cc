#include "chip/timings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <algorithm>
#include <iterator>

#include "base/text.h"
#include "emu/bios/mode_table.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"

namespace {

using Block = emu::Q5820::Block;

// A register write as the trace shows it: "gc 15=FD", "crtc 00=99",
// "misc=EB"; "16" marks a 16-bit write.
struct Write {
  std::string reg;
  bool word;
  bool operator==(const Write&) const = default;
};

std::string hex2(unsigned v) { return base::hex(v & 0xFF, 2); }

// Turns the port trace into register writes, following the index ports.
std::vector<Write> register_writes(const std::vector<std::string>& trace) {
  std::vector<Write> out;
  unsigned gc_index = 0, crtc_index = 0;
  for (const std::string& line : trace) {
    unsigned port = 0, value = 0;
    if (std::sscanf(line.c_str(), "out16 %x %x", &port, &value) == 2) {
      const char* block = port == 0x3CE ? "gc " : port == 0x3D4 ? "crtc " : "?? ";
      out.push_back({block + hex2(value) + "=" + hex2(value >> 8), true});
      if (port == 0x3CE) gc_index = value & 0xFF;
      if (port == 0x3D4) crtc_index = value & 0xFF;
    } else if (std::sscanf(line.c_str(), "out8 %x %x", &port, &value) == 2) {
      switch (port) {
        case 0x3CE: gc_index = value; break;
        case 0x3D4: crtc_index = value; break;
        case 0x3CF: out.push_back({"gc " + hex2(gc_index) + "=" + hex2(value), false}); break;
        case 0x3D5: out.push_back({"crtc " + hex2(crtc_index) + "=" + hex2(value), false}); break;
        case 0x3C2: out.push_back({"misc=" + hex2(value), false}); break;
        default: out.push_back({"port " + std::to_string(port) + "=" + hex2(value), false});
      }
    }
  }
  return out;
}

std::string show(const std::vector<Write>& w) {
  std::string s;
  for (const Write& x : w) s += x.reg + (x.word ? "(16) " : " ");
  return s;
}

// One timing set of the sheets: what the loader must write for it.
struct SheetSet {
  uint8_t crtc[25];  // CRTC 00h-18h
  uint8_t ext[3];    // CRTC 81h-83h
  uint8_t misc;      // Misc Output as written
  uint8_t gc15;      // GC 15h as written
};

// The writes of one whole timing set: CRTC 00h-18h, 81h-83h as 16-bit
// writes, then Misc Output and GC 15h.
std::vector<Write> set_writes(const SheetSet& set) {
  std::vector<Write> w;
  for (unsigned k = 0; k < std::size(set.crtc); ++k) w.push_back({"crtc " + hex2(k) + "=" + hex2(set.crtc[k]), true});
  for (unsigned k = 0; k < std::size(set.ext); ++k)
    w.push_back({"crtc " + hex2(0x81 + k) + "=" + hex2(set.ext[k]), true});
  w.push_back({"misc=" + hex2(set.misc), false});
  w.push_back({"gc 15=" + hex2(set.gc15), false});
  return w;
}

// The machine with known values in every register the loader reads.
class LoadModeTimings : public ::testing::Test {
 protected:
  harness::TestPc pc;
  static constexpr uint8_t kGcAccess = 0x03, kCrtcAccess = 0x00;
  static constexpr uint8_t kMisc = 0xE7, kGc15 = 0xF9, kGc0a = 0x80, kCrtc11 = 0x8E;

  void SetUp() override { emu::bind(&pc.machine()); }
  void TearDown() override { emu::bind(nullptr); }

  std::vector<Write> load(uint16_t mode, uint8_t refresh, bool second_table) {
    emu::Q5820& vga = pc.machine().vga();
    vga.set_reg(Block::kGc, 0xFF, kGcAccess);
    vga.set_reg(Block::kCrtc, 0xFF, kCrtcAccess);
    vga.set_reg(Block::kGc, 0x13, refresh);
    vga.set_reg(Block::kGc, 0x18, second_table ? 0x40 : 0x00);
    vga.set_reg(Block::kGc, 0x0A, kGc0a);
    vga.set_reg(Block::kGc, 0x15, kGc15);
    vga.set_reg(Block::kCrtc, 0x11, kCrtc11);
    vga.set_misc(kMisc);
    pc.machine().trace().clear();
    vtu::load_mode_timings(mode);
    return register_writes(pc.machine().trace().lines());
  }

  static std::vector<Write> unlock() { return {{"gc FF=07", true}, {"crtc FF=01", true}}; }
  static std::vector<Write> relock() {
    return {{"crtc FF=" + hex2(kCrtcAccess), true}, {"gc FF=" + hex2(kGcAccess), true}};
  }
  static std::vector<Write> around(std::vector<Write> middle, bool clear_0a = false) {
    std::vector<Write> w = unlock();
    if (clear_0a) w.push_back({"gc 0A=" + hex2(kGc0a & 0x7F), false});
    if (!middle.empty()) w.push_back({"crtc 11=" + hex2(kCrtc11 & 0x7F), false});
    w.insert(w.end(), middle.begin(), middle.end());
    std::vector<Write> r = relock();
    w.insert(w.end(), r.begin(), r.end());
    return w;
  }
};

TEST_F(LoadModeTimings, ModesWithoutAnEntryTouchOnlyTheAccessRegisters) {
  struct Case {
    uint16_t mode;
    bool second_table;
  } cases[] = {{0x03, false}, {0x03, true}, {0x13, false}, {0x5E, true}, {0x105, true}, {0x101, true}, {0x115, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + hex2(c.mode >> 8) + hex2(c.mode) + (c.second_table ? " second table" : " first table"));
    std::vector<Write> w = load(c.mode, 0xFF, c.second_table);
    EXPECT_EQ(w, around({})) << show(w);
    EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0xFF), kGcAccess);
    EXPECT_EQ(pc.machine().vga().reg(Block::kCrtc, 0xFF), kCrtcAccess);
    EXPECT_EQ(pc.machine().vga().misc(), kMisc);
  }
}

// The sets below are copied from the timing sheets by hand, so a slip in the
// tables shows up here. Misc and GC 15h are the values written back: the
// sheet's clock bits in the machine's start values.
//   CRTC 00h-18h | CRTC 81h-83h | Misc Output | GC 15h
// clang-format off
constexpr SheetSet kTable0Mode105hAt87i = {{0x99, 0x7F, 0x80, 0x96, 0x84, 0x12, 0x96, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x85, 0xA8, 0x7F, 0x80, 0x00, 0x85, 0x98, 0xC3, 0xFF}, {0x00, 0x00, 0x00}, 0xEB, 0xFD};
constexpr SheetSet kTable0Mode105hAt72  = {{0xAB, 0x7F, 0x80, 0x82, 0x8B, 0x94, 0x27, 0xFD, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x24, 0xFF, 0x40, 0x00, 0x02, 0x23, 0xC3, 0xFF}, {0x00, 0x00, 0x00}, 0xEF, 0xF8};
constexpr SheetSet kTable0Mode113hAt60  = {{0xFB, 0xC7, 0xC9, 0x9D, 0xD2, 0x86, 0x65, 0xF0, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63, 0xA4, 0x57, 0x64, 0x00, 0x60, 0x7A, 0xC3, 0xFF}, {0x00, 0x00, 0x00}, 0xEF, 0xFD};
constexpr SheetSet kTable1Mode113hAt72  = {{0xFF, 0xC7, 0xC9, 0x9D, 0xDB, 0x8F, 0x98, 0xF0, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x28, 0x57, 0x64, 0x00, 0x60, 0x7A, 0xC3, 0xFF}, {0x00, 0x00, 0x00}, 0xEB, 0xFA};
constexpr SheetSet kTable0Mode116hAt87i = {{0x38, 0xFF, 0x00, 0x9F, 0x06, 0x15, 0x9C, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x85, 0x28, 0x7F, 0x00, 0x00, 0x85, 0x98, 0xC3, 0xFF}, {0x01, 0x15, 0x00}, 0xEF, 0xFD};
constexpr SheetSet kTable1Mode116hAt87i = {{0x36, 0xFF, 0x00, 0x9F, 0x04, 0x1C, 0x96, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x87, 0x20, 0x7F, 0x00, 0x00, 0x85, 0x92, 0xC3, 0xFF}, {0x01, 0x15, 0x00}, 0xEB, 0xFD};
constexpr SheetSet kTable1Mode116hAt60  = {{0x4A, 0xFF, 0x00, 0x9F, 0x0F, 0x1C, 0x28, 0xFD, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x21, 0xFF, 0x80, 0x00, 0x00, 0x1C, 0xC3, 0xFF}, {0x00, 0x15, 0x00}, 0xEF, 0xFB};
constexpr SheetSet kTable1Mode115hAt56  = {{0xAB, 0x2B, 0x2B, 0x9E, 0x4F, 0x1D, 0x78, 0xF0, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63, 0x2A, 0x57, 0x96, 0x00, 0x62, 0x6D, 0xC3, 0xFF}, {0x00, 0x1F, 0x00}, 0xEF, 0xFB};
constexpr SheetSet kTable0Mode101hAt72  = {{0x63, 0x4F, 0x50, 0x82, 0x56, 0x80, 0x10, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x80, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF}, {0x00, 0x00, 0x00}, 0xEF, 0xF9};
constexpr SheetSet kTable1Mode107hAt60  = {{0xC5, 0x9F, 0xA0, 0x84, 0xA9, 0x18, 0x1A, 0x52, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x0F, 0xFF, 0x50, 0x00, 0x00, 0x2F, 0xC3, 0xFF}, {0x00, 0x00, 0x35}, 0xEB, 0xFA};
// clang-format on

// Misc Output starts as E7h and GC 15h as F9h: the expected values keep
// Misc bits 0-1 and 4-7 and GC 15h bits 3-7.
TEST_F(LoadModeTimings, WritesTheSetTheRefreshFieldSelects) {
  struct Case {
    const char* name;
    uint16_t mode;
    uint8_t refresh;
    bool second_table;
    const SheetSet* set;
    bool clears_0a;
  } cases[] = {
      {"105h R=00h: 87 Hz interlaced", 0x105, 0x00, false, &kTable0Mode105hAt87i, false},
      {"105h R=02h: 72 Hz", 0x105, 0x02, false, &kTable0Mode105hAt72, false},
      {"105h R=03h: clamped to 72 Hz", 0x105, 0x03, false, &kTable0Mode105hAt72, false},
      {"105h other fields ignored", 0x105, 0xFC, false, &kTable0Mode105hAt87i, false},
      {"113h 72 Hz asked, first table: 60 Hz", 0x113, 0x08, false, &kTable0Mode113hAt60, false},
      {"113h 72 Hz, second table", 0x113, 0x08, true, &kTable1Mode113hAt72, false},
      {"116h first table: always interlaced", 0x116, 0x02, false, &kTable0Mode116hAt87i, false},
      {"116h second table, R bits 0-1 = 1", 0x116, 0x01, true, &kTable1Mode116hAt60, true},
      {"116h second table, R bits 0-1 = 0", 0x116, 0xFC, true, &kTable1Mode116hAt87i, false},
      {"115h second table", 0x115, 0xFF, true, &kTable1Mode115hAt56, false},
      {"101h uses bits 4-5", 0x101, 0x10, false, &kTable0Mode101hAt72, false},
      {"107h uses bits 6-7", 0x107, 0x40, true, &kTable1Mode107hAt60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Write> w = load(c.mode, c.refresh, c.second_table);
    std::vector<Write> expected = around(set_writes(*c.set), c.clears_0a);
    EXPECT_EQ(w, expected) << "got      " << show(w) << "\nexpected " << show(expected);
    emu::Q5820& vga = pc.machine().vga();
    EXPECT_EQ(vga.reg(Block::kGc, 0x0A), c.clears_0a ? (kGc0a & 0x7F) : kGc0a);
    EXPECT_EQ(vga.reg(Block::kGc, 0xFF), kGcAccess);
    EXPECT_EQ(vga.reg(Block::kCrtc, 0xFF), kCrtcAccess);
  }
}

TEST_F(LoadModeTimings, ReadsOnlyTheRegistersItModifies) {
  // The whole call for 104h at 60 Hz, port by port: the access registers are
  // read through their index, and each read-modify-write reads its register
  // once.
  load(0x104, 0x01, false);
  const std::vector<std::string>& t = pc.machine().trace().lines();
  std::vector<std::string> head(t.begin(), t.begin() + 10);
  std::vector<std::string> expected_head = {"out8 03CE FF", "in8 03CF 03",     "out16 03CE 07FF", "out8 03D4 FF",
                                            "in8 03D5 00",  "out16 03D4 01FF", "out8 03CE 13",    "in8 03CF 01",
                                            "out8 03CE 18", "in8 03CF 00"};
  EXPECT_EQ(head, expected_head);
  std::vector<std::string> tail(t.end() - 10, t.end());
  std::vector<std::string> expected_tail = {"out16 03D4 0081", "out16 03D4 0082", "out16 03D4 0083", "in8 03CC E7",
                                            "out8 03C2 EF",    "out8 03CE 15",    "in8 03CF F9",     "out8 03CF FB",
                                            "out16 03D4 00FF", "out16 03CE 03FF"};
  EXPECT_EQ(tail, expected_tail);
}

}  // namespace

// The card's BIOS times its extended modes from tables of its own; a mode
// set through the BIOS alone (`vtu mode105`) and one followed by the
// program's loader must agree set for set. A row edited in one table and not
// the other shows here, with the mode and the set. The BIOS has a second
// table only for the direct-colour modes: the program's second table also
// retimes 106h and 107h, which the BIOS sets from its one table, the first.
TEST(TimingTables, TheBiosCarriesTheSameSetsAsTheProgram) {
  auto first_table_entry = [](uint16_t mode) -> const vtu::ModeTimingEntry* {
    for (const vtu::ModeTimingEntry& e : vtu::mode_timings_0)
      if (e.mode == mode) return &e;
    return nullptr;
  };
  struct Table {
    const vtu::ModeTimingEntry* entries;
    size_t count;
    bool two_bytes;  // the second table: cards strapped with GC 18h bit 6
  };
  const Table tables[] = {{vtu::mode_timings_0, std::size(vtu::mode_timings_0), false},
                          {vtu::mode_timings_1, std::size(vtu::mode_timings_1), true}};
  for (const Table& t : tables) {
    for (size_t i = 0; i < t.count; ++i) {
      const vtu::ModeTimingEntry& e = t.entries[i];
      const emu::ModeInfo* mode = emu::find_mode(e.mode);
      ASSERT_NE(mode, nullptr) << std::hex << e.mode;
      const emu::TimingRun* run = t.two_bytes && mode->timing_two_bytes ? mode->timing_two_bytes : mode->timing;
      ASSERT_NE(run, nullptr) << std::hex << e.mode;
      if (t.two_bytes && !mode->timing_two_bytes) {
        // The program's retimed sets: the BIOS keeps the first table's.
        const vtu::ModeTimingEntry* first = first_table_entry(e.mode);
        ASSERT_NE(first, nullptr) << std::hex << e.mode;
        EXPECT_TRUE(e.mode == 0x106 || e.mode == 0x107) << std::hex << e.mode;
        for (int set = 0; set <= first->highest_index; ++set) {
          const emu::CrtTiming& bios = run->sets[std::min<int>(set, run->count - 1)];
          EXPECT_TRUE(
              std::equal(std::begin(first->sets[set].crtc), std::end(first->sets[set].crtc), std::begin(bios.crtc)))
              << std::hex << e.mode << " set " << set;
        }
        continue;
      }
      EXPECT_EQ(run->shift, e.shift) << std::hex << e.mode;
      for (int set = 0; set <= e.highest_index; ++set) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << e.mode << "h, table " << t.two_bytes << ", set "
                                        << set);
        const vtu::TimingSet& program = e.sets[set];
        const emu::CrtTiming& bios = run->sets[std::min<int>(set, run->count - 1)];
        EXPECT_TRUE(std::equal(std::begin(program.crtc), std::end(program.crtc), std::begin(bios.crtc)));
        EXPECT_TRUE(std::equal(std::begin(program.crtc_ext), std::end(program.crtc_ext), std::begin(bios.ext)));
        EXPECT_EQ(program.misc_clock, bios.clock_misc);
        EXPECT_EQ(program.gc15_clock, bios.clock_gc15);
      }
    }
  }
}
