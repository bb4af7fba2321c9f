// A commit writes only the pages the controller saw written. Each way the
// program reaches video memory is made to change bytes the committed file
// still holds otherwise; a way the controller does not count leaves the file
// stale, and the comparison with the memory shows it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emu/testing/machine_fixture.h"
#include "host/machine/commit.h"
#include "host/machine/machine_dir.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using emu::testing::int10;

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

// Each way the program writes video memory, run on a bound machine.
std::vector<Way> ways_into_memory() {
  return {
      {"a byte through the full path (colour text)", [] { platform::poke8(0xB800, 0x0F00, 'Q'); }},
      {"a string of bytes through the full path",
       [] {
         for (uint16_t o = 0x1FF0; o < 0x2010; ++o) platform::poke8(0xB800, o, uint8_t(o));
       }},
      {"a BIOS mode set clearing the memory (12h)", [] { int10(0x0012); }},
      {"a BIOS teletype character in mode 12h", [] { int10(0x0E41, 0x000F); }},
      {"a planar store through the Map Mask (plane 2 only)",
       [] {
         seq(0x02, 0x04);
         platform::poke8(0xA000, 0x7000, 0xA5);
         seq(0x02, 0x0F);
       }},
      {"a planar store in write mode 2 through the Bit Mask",
       [] {
         gc(0x05, 0x02);
         gc(0x08, 0x3C);
         platform::poke8(0xA000, 0x9123, 0x06);
         gc(0x08, 0xFF);
         gc(0x05, 0x00);
       }},
      {"a BIOS mode set of a linear mode (101h)", [] { int10(0x4F02, 0x0101); }},
      {"stores through the armed window, bank 0",
       [] {
         // The first store takes the full path and arms the window; the
         // rest land straight in memory.
         platform::poke8(0xA000, 0x0010, 0x01);
         for (uint32_t o = 0x3000; o < 0x10000; o += 0x2345) platform::poke8(0xA000, uint16_t(o), 0x5A);
       }},
      {"stores through the armed window, bank 13",
       [] {
         int10(0x4F05, 0x0000, 0x0000, 13);
         platform::poke8(0xA000, 0x0000, 0x77);
         platform::poke8(0xA000, 0xFFFF, 0x78);
         platform::poke8(0xA000, 0x8000, 0x79);
       }},
      {"nothing (the files stay what they are)", [] {}},
      {"a BIOS mode set back to text (03h)", [] { int10(0x0003); }},
  };
}

// A machine t/m in a fresh temporary folder, loaded with a committer, and
// committed once.
class CommitPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(commit(false)) << error;
  }
  void TearDown() override { emu::bind(nullptr); }

  // Loads t/m as a run starts it, with a committer of its own.
  void load() {
    m.reset();
    committer = std::make_unique<Committer>(dir);
    emu::MachineConfig config;
    config.clock = emu::ClockMode::kVirtual;
    config.current_dir = t.path();
    bool fresh = false;
    m = load_machine(dir, config, &fresh, &error, committer.get());
    ASSERT_TRUE(m) << error;
  }
  bool commit(bool final) { return commit_machine(*committer, *m, final, &error); }
  // Commits, then reads the files the commit left.
  void commit_and_read(const std::string& what) {
    ASSERT_TRUE(commit(false)) << what << ": " << error;
    ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << what << ": " << error;
  }

  test_support::TempDir t;
  const MachineDir dir{t.path() / "m"};
  std::string error;
  std::unique_ptr<Committer> committer;
  std::unique_ptr<emu::Machine> m;
  MachineState state;         // as the last commit_and_read found it
  std::vector<uint8_t> file;  // the video memory it found
};

TEST_F(CommitPages, EveryWayIntoVideoMemoryReachesTheCommittedFile) {
  emu::bind(m.get());
  // Two commits after each way: the second brings the other of the two
  // files up to date, which is two commits behind.
  for (const Way& way : ways_into_memory()) {
    way.write();
    for (int round = 0; round < 2; ++round) {
      ASSERT_NO_FATAL_FAILURE(commit_and_read(way.name));
      EXPECT_EQ(differences(file, std::as_const(m->vga()).vram()), "") << way.name << ", commit " << round + 1;
    }
  }
  emu::bind(nullptr);
  ASSERT_TRUE(commit(true)) << error;

  // A run that loads the machine starts from what the file holds: its first
  // store is counted like any other.
  ASSERT_NO_FATAL_FAILURE(load());
  emu::bind(m.get());
  platform::poke8(0xB800, 0x3000, 'Z');
  ASSERT_NO_FATAL_FAILURE(commit_and_read("a store after loading"));
  EXPECT_EQ(differences(file, std::as_const(m->vga()).vram()), "") << "a store after loading";
  emu::bind(nullptr);
  ASSERT_TRUE(commit(true)) << error;
}

TEST_F(CommitPages, ACommitWithNoPageWrittenWritesOnlyTheStateFile) {
  ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << error;
  const std::string named = state.vram_file;
  // A register changes, no memory: machine.txt moves on, it names the same file.
  m->vga().set_reg(emu::Q5820::Block::kGc, 0x00, 0x05);
  ASSERT_NO_FATAL_FAILURE(commit_and_read("a register"));
  EXPECT_EQ(state.vram_file, named);
  // A byte of memory: a new file is named.
  m->vga().mem_write(0xB8000, 'x');
  ASSERT_NO_FATAL_FAILURE(commit_and_read("a byte of memory"));
  EXPECT_NE(state.vram_file, named);
  ASSERT_TRUE(commit(true)) << error;
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The bytes of video memory the first commit of a run writes, after a run
// that starts from a machine on disk changes nothing (or writes a page with
// the bytes it holds), one page, or everything. Regression: the first commit
// of every run wrote all 2 MiB.
TEST_F(CommitPages, TheFirstCommitOfARunWritesOnlyThePagesThatDiffer) {
  struct Case {
    const char* name;
    std::function<void(emu::Machine&)> change;
    size_t memory;  // bytes of video memory written
  };
  const Case cases[] = {
      {"nothing", [](emu::Machine&) {}, 0},
      {"a register only", [](emu::Machine& m) { m.vga().set_reg(emu::Q5820::Block::kGc, 0x00, 0x05); }, 0},
      {"a byte written with the value it holds",
       [](emu::Machine& m) { m.vga().mem_write(0xB8000, std::as_const(m.vga()).vram()[0]); }, 0},
      {"one page", [](emu::Machine& m) { m.vga().mem_write(0xB8010, 'x'); }, 4096},
      {"everything",
       [](emu::Machine& m) {
         auto& vram = m.vga().vram();
         for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 7 + 1);
         m.vga().take_written_pages();
       },
       2u << 20},
  };
  ASSERT_TRUE(commit(true)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(load());
    c.change(*m);
    std::vector<uint32_t> written = m->vga().take_written_pages();
    if (std::string(c.name) == "everything")
      for (uint32_t p = 0; p < 512; ++p) written.push_back(p);
    ASSERT_TRUE(committer->commit(capture_machine_state(*m), std::as_const(m->vga()).vram(), written, true, &error))
        << error;
    EXPECT_EQ(committer->last_bytes().memory, c.memory);
    ASSERT_TRUE(read_machine_files(dir, &state, &file, &error)) << error;
    EXPECT_EQ(differences(file, std::as_const(m->vga()).vram()), "");
  }
}

}  // namespace
}  // namespace host
