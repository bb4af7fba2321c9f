/*
 * Runs the Monitor Type and refresh functions against an emulated controller and checks the
 * registers, the driver's globals and, where order matters, the port trace. The fixture binds its
 * machine, since the driver functions take none as an argument, and resets the globals they share.
 * Tests then place register values directly, call the driver and look at what changed.
 */
#include "chip/monitor_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/registers.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"

namespace {

using Block = emu::Q5820::Block;

emu::Straps memory_code(uint8_t code) {
  emu::Straps s;
  s.memory = code;
  return s;
}

// The Monitor Type operations called directly on a bound machine.
class MonitorRegisters : public ::testing::Test {
 protected:
  harness::TestPc pc{memory_code(1)};
  emu::Q5820& vga() { return pc.machine().vga(); }
  const std::vector<std::string>& trace() { return pc.machine().trace().lines(); }

  void SetUp() override {
    emu::bind(&pc.machine());
    vtu::reset_chip_state();
    vtu::reset_monitor_state();
    // Has to follow reset_monitor_state, which sets the record pointer to null; some tests write
    // through that pointer.
    vtu::create_advanced_refresh();
    // Opens GC 12h and GC 13h beforehand, because read_monitor_type writes its repair without
    // unlocking first.
    vga().set_reg(Block::kGc, 0xFF, 0x03);
    pc.machine().trace().clear();
  }
  // Unbinds while pc still exists, as the fixture's members are destroyed only after TearDown.
  void TearDown() override { emu::bind(nullptr); }
};

TEST_F(MonitorRegisters, StartUpRepairsAMissingType) {
  vga().set_reg(Block::kGc, 0x12, 0x0D);
  // The repair takes the low bits from chip_state, not from its argument, and SetUp has just
  // zeroed them: (3 << 4) | 1 gives 31h.
  vtu::chip_state.memory_code = 1;
  vtu::read_monitor_type(0x0D);
  EXPECT_EQ(vga().reg(Block::kGc, 0x12), 0x31);  // type 3, bits 2-3 cleared
  EXPECT_EQ(vtu::type_index, 2);
  EXPECT_EQ(vtu::monitor_type, 0);  // only the command line and the menus set it
}

TEST_F(MonitorRegisters, StartUpLeavesASetTypeAlone) {
  vga().set_reg(Block::kGc, 0x12, 0x52);
  vtu::read_monitor_type(0x52);
  // The message is evaluated only on failure, when the trace has a line, so front() is never
  // called on an empty one.
  EXPECT_TRUE(trace().empty()) << trace().front();
  EXPECT_EQ(vga().reg(Block::kGc, 0x12), 0x52);
  EXPECT_EQ(vtu::type_index, 4);
}

TEST_F(MonitorRegisters, WriteMonitorTypeKeepsTheLowNibble) {
  vga().set_reg(Block::kGc, 0x12, 0x3D);
  // Starts from another access value, so the 03h in the trace must come from the function's own
  // unlock. The index 12h appears twice because the read and the write each select it.
  vga().set_reg(Block::kGc, 0xFF, 0x07);
  vtu::write_monitor_type(7);
  EXPECT_EQ(vga().reg(Block::kGc, 0x12), 0x7D);
  std::vector<std::string> expected = {"out8 03CE FF", "out8 03CF 03", "out8 03CE 12",
                                       "in8 03CF 3D",  "out8 03CE 12", "out8 03CF 7D"};
  EXPECT_EQ(trace(), expected);
}

TEST_F(MonitorRegisters, WriteRefreshConfigByTypeIndex) {
  *vtu::advanced_refresh = {1, 2, 2, 1};
  // Indexes 0 to 5 take the presets and 6 encodes the record: 2 + 4*2 + 16*1 + 64*1 = 90, or 5Ah.
  // A negative index becomes a large unsigned one and writes 00h, like the others out of range.
  struct Case {
    int16_t index;
    uint8_t gc13;
  } cases[] = {{0, 0x00}, {1, 0x00}, {2, 0x00}, {3, 0x01},  {4, 0x02},
               {5, 0x42}, {6, 0x5A}, {7, 0x00}, {-1, 0x00}, {0x7FFF, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    // Filled with FFh so that an expected 00h proves a write took place.
    vga().set_reg(Block::kGc, 0x13, 0xFF);
    vga().set_reg(Block::kGc, 0xFF, 0x07);
    vtu::write_refresh_config(c.index);
    EXPECT_EQ(vga().reg(Block::kGc, 0x13), c.gc13);
    EXPECT_EQ(vga().reg(Block::kGc, 0xFF), 0x03);  // opened first, left open
  }
}

TEST_F(MonitorRegisters, ReadRefreshConfigSplitsTheFields) {
  // With the limit, each field is judged alone: 27h splits into x4 = 0, x1 = 2, x2 = 1, x3 = 3,
  // and only x1 and x3 fall back to 0.
  struct Case {
    uint8_t gc13;
    bool limit;
    vtu::AdvancedRefresh expected;
  } cases[] = {
      {0x42, false, {0, 0, 2, 1}}, {0x5A, true, {1, 2, 2, 1}}, {0xFF, false, {3, 3, 3, 3}},
      {0xFF, true, {0, 0, 0, 0}},  {0xAA, true, {0, 2, 2, 0}}, {0x27, true, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("GC 13h " + std::to_string(c.gc13) + (c.limit ? " limited" : " raw"));
    vga().set_reg(Block::kGc, 0x13, c.gc13);
    vtu::read_refresh_config(c.limit);
    const vtu::AdvancedRefresh& r = *vtu::advanced_refresh;
    EXPECT_EQ(r.x1, c.expected.x1);
    EXPECT_EQ(r.x2, c.expected.x2);
    EXPECT_EQ(r.x3, c.expected.x3);
    EXPECT_EQ(r.x4, c.expected.x4);
  }
}

TEST_F(MonitorRegisters, PresetsReadBackAsTheirRates) {
  // Type 6 (Extended VESA): 640x480 at 60, 800x600 at 56, 1024x768 at 72,
  // 1280x1024 at 60.
  vtu::write_refresh_config(5);
  // The record starts at zero, so the nonzero fields come from the register: 42h is 01 00 00 10 in
  // binary, giving x4 = 1 and x3 = 2.
  vtu::read_refresh_config(false);
  const vtu::AdvancedRefresh& r = *vtu::advanced_refresh;
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 0);
  EXPECT_EQ(r.x3, 2);
  EXPECT_EQ(r.x4, 1);
}

}  // namespace
