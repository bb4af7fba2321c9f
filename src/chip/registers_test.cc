/*
 * Runs the whole program with "/?" on an emulated PC and checks how it detects the controller and
 * what it leaves in the registers. Each case builds a fresh machine, plants known values in GC FFh
 * and GC 12h before the run, then compares the port trace, the registers or the global chip_state
 * afterwards.
 */
#include "chip/registers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "control/program.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "harness/testing/test_pc.h"

namespace {

using Block = emu::Q5820::Block;

std::string hex2(unsigned v) { return base::hex(v & 0xFF, 2); }

emu::Straps with_id(uint8_t id) {
  emu::Straps s;
  s.id = id;
  return s;
}

TEST(DetectController, AbsentControllerPrintsOneLineAndRestoresTheAccessRegister) {
  // These ids have bit 7 clear or bit 3 set; the ids accepted in the next test have bit 7 set and
  // bit 3 clear.
  for (uint8_t id : {0x88, 0x7F, 0x00, 0xC8}) {
    SCOPED_TRACE("id " + hex2(id));
    harness::TestPc pc(with_id(id));
    pc.machine().vga().set_reg(Block::kGc, 0xFF, 0x5A);
    pc.machine().vga().set_reg(Block::kGc, 0x12, 0x23);
    int status = pc.run({"/?"});
    EXPECT_EQ(status, vtu::kExitNoController);
    EXPECT_EQ(pc.out(), "Q5820 does not exist!!!\n");
    // The whole trace is compared, so an extra port access, such as a read of GC 12h, fails the
    // test.
    std::vector<std::string> expected = {
        "out8 03CE FF", "in8 03CF 5A", "out8 03CF 00", "in8 03CF " + hex2(id), "stdout \"Q5820 does not exist!!!\\n\"",
        "out8 03CE FF", "out8 03CF 5A"};
    EXPECT_EQ(pc.trace(), expected);
    EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0xFF), 0x5A);
    EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0x12), 0x23);
  }
}

TEST(DetectController, PresentControllerOpensTheConfigurationRegisters) {
  for (uint8_t id : {0x80, 0xC0, 0xF7}) {
    SCOPED_TRACE("id " + hex2(id));
    harness::TestPc pc(with_id(id));
    pc.machine().vga().set_reg(Block::kGc, 0xFF, 0x5A);
    pc.machine().vga().set_reg(Block::kGc, 0x12, 0x53);
    EXPECT_EQ(pc.run({"/?"}), vtu::kExitOk);
    EXPECT_EQ(vtu::chip_state.id_value, id);
    EXPECT_EQ(vtu::chip_state.saved_access, 0x5A);
    EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0xFF), 0x03);
    // The run goes on after detection, so only the first eight trace lines are compared; a shorter
    // trace would make this range invalid.
    std::vector<std::string> head(pc.trace().begin(), pc.trace().begin() + 8);
    std::vector<std::string> expected = {"out8 03CE FF", "in8 03CF 5A",  "out8 03CF 00", "in8 03CF " + hex2(id),
                                         "out8 03CE FF", "out8 03CF 03", "out8 03CE 12", "in8 03CF 53"};
    EXPECT_EQ(head, expected);
  }
}

TEST(DetectController, MemoryCodeIsTheLowTwoBitsOfGc12) {
  struct Case {
    uint8_t memory, gc12;
    int16_t memory_code;
  } cases[] = {{1, 0x25, 1}, {0, 0x5C, 0}, {3, 0x33, 3}, {2, 0x1E, 2}};
  // The upper bits vary so that an unmasked read fails: 1Eh & 3 gives 2.
  for (const Case& c : cases) {
    SCOPED_TRACE("GC 12h " + hex2(c.gc12));
    emu::Straps s;
    s.memory = c.memory;
    harness::TestPc pc(s);
    pc.machine().vga().set_reg(Block::kGc, 0x12, c.gc12);
    pc.run({"/?"});
    EXPECT_EQ(vtu::chip_state.memory_code, c.memory_code);
  }
}

}  // namespace
