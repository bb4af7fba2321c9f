// Every timing set the loader can program, loaded on the emulated controller
// right after its mode was set: the monitor must see the set's resolution at
// the refresh rate it is labelled with.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/text.h"
#include "chip/timings.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "harness/testing/test_pc.h"

namespace {

using Block = emu::Q5820::Block;

struct Resolution {
  uint16_t mode;
  int width, height;
};
constexpr Resolution kResolutions[] = {
    {0x101, 640, 480},  {0x103, 800, 600},   {0x105, 1024, 768}, {0x107, 1280, 1024}, {0x102, 800, 600},
    {0x104, 1024, 768}, {0x106, 1280, 1024}, {0x110, 640, 480},  {0x111, 640, 480},   {0x112, 640, 480},
    {0x113, 800, 600},  {0x114, 800, 600},   {0x115, 800, 600},  {0x116, 1024, 768},  {0x117, 1024, 768},
};

// What GC 13h field value i means, by the field's position.
struct Label {
  double hz;
  bool interlaced;
};
Label label_of(int shift, int index) {
  switch (shift) {
    case 4: return Label{index == 0 ? 60.0 : 72.0, false};                                 // x1
    case 2: return Label{index == 0 ? 56.0 : index == 1 ? 60.0 : 72.0, false};             // x2
    case 0: return index == 0 ? Label{87, true} : Label{index == 1 ? 60.0 : 72.0, false};  // x3
    default: return index == 0 ? Label{85, true} : Label{60, false};                       // x4
  }
}

// The sets whose registers do not give their label: what they give instead.
// (104h and 105h at "72 Hz" come out at 70.2 Hz and 107h at "85 Hz
// interlaced" at 87.0 Hz, inside the 2.5% the others keep.)
struct Miss {
  bool second_table;
  uint16_t mode;
  int index;
  double khz, hz;
};
constexpr Miss kMisses[] = {
    {false, 0x113, 1, 45.4, 73.8},  // "60 Hz"
    {false, 0x114, 1, 45.4, 73.8},  // "60 Hz"
    {true, 0x106, 1, 58.4, 54.5},   // "60 Hz": the first table's CRTC bytes with a faster clock
    {true, 0x115, 0, 37.6, 59.3},   // "56 Hz"
};

const Miss* miss_of(bool second, uint16_t mode, int index) {
  for (const Miss& m : kMisses)
    if (m.second_table == second && m.mode == mode && m.index == index) return &m;
  return nullptr;
}

std::string hex(unsigned v) { return base::hex(v) + "h"; }

TEST(TimingRates, EverySetGivesItsResolutionAtItsLabelledRate) {
  int sets = 0;
  for (bool second : {false, true}) {
    const auto* table = second ? vtu::mode_timings_1 : vtu::mode_timings_0;
    const int entries = second ? 10 : 14;
    emu::Straps straps;
    straps.memory = 3;
    straps.gc18 = second ? 0x40 : 0x00;
    harness::TestPc pc(straps);
    emu::Machine& m = pc.machine();
    for (int e = 0; e < entries; ++e) {
      const vtu::ModeTimingEntry& entry = table[e];
      const Resolution* res = nullptr;
      for (const Resolution& r : kResolutions)
        if (r.mode == entry.mode) res = &r;
      ASSERT_NE(res, nullptr);
      for (int index = 0; index <= entry.highest_index; ++index) {
        const Label label = label_of(entry.shift, index);
        SCOPED_TRACE(hex(entry.mode) + (second ? " second table" : " first table") + " set " + std::to_string(index));
        m.power_on();
        m.vga().set_reg(Block::kGc, 0x13, static_cast<uint8_t>(index << entry.shift));
        ASSERT_TRUE(m.bios().set_mode(entry.mode));
        emu::bind(&m);
        vtu::load_mode_timings(entry.mode);
        emu::bind(nullptr);
        ++sets;

        const emu::Frame f = m.render();
        EXPECT_EQ(f.width, res->width);
        EXPECT_EQ(f.height, res->height);
        const emu::MonitorTiming t = m.vga().timing();
        EXPECT_EQ(t.interlaced, label.interlaced);
        if (const Miss* miss = miss_of(second, entry.mode, index)) {
          EXPECT_NEAR(t.horizontal_khz, miss->khz, 0.1);
          EXPECT_NEAR(t.vertical_hz, miss->hz, 0.1);
        } else {
          EXPECT_NEAR(t.vertical_hz, label.hz, label.hz * 0.025);
        }
      }
    }
  }
  EXPECT_EQ(sets, 51);
}

}  // namespace
