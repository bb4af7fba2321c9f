// A commit writes only the pages the controller saw written. Each way the
// program reaches video memory is made to change bytes the committed file
// still holds otherwise; a way the controller does not count leaves the file
// stale, and the comparison with the memory shows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/commit.h"
#include "host/machine_dir.h"
#include "host/test_dir.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace host {
namespace {

void bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  platform::int86(0x10, r);
}

void seq(uint8_t index, uint8_t value) {
  platform::out8(0x3C4, index);
  platform::out8(0x3C5, value);
}

void gc(uint8_t index, uint8_t value) {
  platform::out8(0x3CE, index);
  platform::out8(0x3CF, value);
}

// The offsets of the bytes of `now` that differ from `file`, the first few.
std::string differences(const std::vector<uint8_t>& file, const std::vector<uint8_t>& now) {
  if (file.size() != now.size()) return "sizes " + std::to_string(file.size()) + " and " + std::to_string(now.size());
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < now.size() && shown < 4; ++i) {
    if (file[i] == now[i]) continue;
    char line[80];
    std::snprintf(line, sizeof line, " %06zXh (page %zu): file %02X, memory %02X", i, i / 4096, file[i], now[i]);
    out += line;
    ++shown;
  }
  return out;
}

struct Way {
  const char* name;
  std::function<void()> write;
};

TEST(CommitPages, EveryWayIntoVideoMemoryReachesTheCommittedFile) {
  testing::TempDir t;
  const MachineDir dir{t.path() / "m"};
  emu::MachineConfig config;
  config.clock = emu::ClockMode::kVirtual;
  config.current_dir = t.path();
  bool fresh = false;
  std::string error;
  Committer committer(dir);
  std::unique_ptr<emu::Machine> m = load_machine(dir, config, &fresh, &error, &committer);
  ASSERT_TRUE(m) << error;
  emu::bind(m.get());
  ASSERT_TRUE(commit_machine(committer, *m, false, &error)) << error;

  const Way ways[] = {
      {"a byte through the full path (colour text)", [] { platform::poke8(0xB800, 0x0F00, 'Q'); }},
      {"a string of bytes through the full path", [] {
         for (uint16_t o = 0x1FF0; o < 0x2010; ++o) platform::poke8(0xB800, o, uint8_t(o));
       }},
      {"a BIOS mode set clearing the memory (12h)", [] { bios(0x0012); }},
      {"a BIOS teletype character in mode 12h", [] { bios(0x0E41, 0x000F); }},
      {"a planar store through the Map Mask (plane 2 only)", [] {
         seq(0x02, 0x04);
         platform::poke8(0xA000, 0x7000, 0xA5);
         seq(0x02, 0x0F);
       }},
      {"a planar store in write mode 2 through the Bit Mask", [] {
         gc(0x05, 0x02);
         gc(0x08, 0x3C);
         platform::poke8(0xA000, 0x9123, 0x06);
         gc(0x08, 0xFF);
         gc(0x05, 0x00);
       }},
      {"a BIOS mode set of a linear mode (101h)", [] { bios(0x4F02, 0x0101); }},
      {"stores through the armed window, bank 0", [] {
         // The first store takes the full path and arms the window; the
         // rest land straight in memory.
         platform::poke8(0xA000, 0x0010, 0x01);
         for (uint32_t o = 0x3000; o < 0x10000; o += 0x2345) platform::poke8(0xA000, uint16_t(o), 0x5A);
       }},
      {"stores through the armed window, bank 13", [] {
         bios(0x4F05, 0x0000, 0x0000, 13);
         platform::poke8(0xA000, 0x0000, 0x77);
         platform::poke8(0xA000, 0xFFFF, 0x78);
         platform::poke8(0xA000, 0x8000, 0x79);
       }},
      {"nothing (the files stay what they are)", [] {}},
      {"a BIOS mode set back to text (03h)", [] { bios(0x0003); }},
  };
  // Two commits after each way: the second brings the other of the two
  // files up to date, which is two commits behind.
  for (const Way& way : ways) {
    way.write();
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(commit_machine(committer, *m, false, &error)) << way.name << ": " << error;
      MachineState state;
      std::vector<uint8_t> file;
      ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << way.name << ": " << error;
      EXPECT_EQ(differences(file, std::as_const(m->vga()).vram()), "") << way.name << ", commit " << round + 1;
    }
  }
  emu::bind(nullptr);
  ASSERT_TRUE(commit_machine(committer, *m, true, &error)) << error;
  m.reset();

  // A run that loads the machine starts from what the file holds: its first
  // store is counted like any other.
  Committer again(dir);
  m = load_machine(dir, config, &fresh, &error, &again);
  ASSERT_TRUE(m) << error;
  emu::bind(m.get());
  platform::poke8(0xB800, 0x3000, 'Z');
  ASSERT_TRUE(commit_machine(again, *m, false, &error)) << error;
  MachineState state;
  std::vector<uint8_t> file;
  ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << error;
  EXPECT_EQ(differences(file, std::as_const(m->vga()).vram()), "") << "a store after loading";
  emu::bind(nullptr);
  ASSERT_TRUE(commit_machine(again, *m, true, &error)) << error;
}

TEST(CommitPages, ACommitWithNoPageWrittenWritesOnlyTheStateFile) {
  testing::TempDir t;
  const MachineDir dir{t.path() / "m"};
  emu::MachineConfig config;
  config.clock = emu::ClockMode::kVirtual;
  config.current_dir = t.path();
  bool fresh = false;
  std::string error;
  Committer committer(dir);
  std::unique_ptr<emu::Machine> m = load_machine(dir, config, &fresh, &error, &committer);
  ASSERT_TRUE(m) << error;
  ASSERT_TRUE(commit_machine(committer, *m, false, &error)) << error;
  MachineState state;
  std::vector<uint8_t> file;
  ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << error;
  const std::string named = state.vram_file;
  // A register changes, no memory: machine.txt moves on, it names the same file.
  m->vga().set_reg(emu::Q5820::Block::kGc, 0x00, 0x05);
  ASSERT_TRUE(commit_machine(committer, *m, false, &error)) << error;
  ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << error;
  EXPECT_EQ(state.vram_file, named);
  // A byte of memory: a new file is named.
  m->vga().mem_write(0xB8000, 'x');
  ASSERT_TRUE(commit_machine(committer, *m, false, &error)) << error;
  ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << error;
  EXPECT_NE(state.vram_file, named);
  ASSERT_TRUE(commit_machine(committer, *m, true, &error)) << error;
}

}  // namespace
}  // namespace host
