/*
 * Checks what a machine directory promises, against real files in temporary folders. The fixture
 * tests load a machine, usually save it, sometimes tamper with the files by hand, and load again
 * to compare values or the error text. Where the first machine stands in an inner block, it is
 * destroyed before the files are looked at, so the second load has just the disk to go by. The
 * plain tests cover the atomic write, the lock and the choice of directory, with no machine built.
 */
#include "host/machine/machine_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <stdlib.h>
#include <csignal>

#include "emu/bios/video_bios.h"
#include "emu/q5820.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using namespace test_support;
using B = emu::Q5820::Block;

// Leaves drive C: and the straps unset, as load_machine takes both from the directory.
emu::MachineConfig test_config(const TempDir& t) {
  emu::MachineConfig c;
  c.current_dir = t.path();
  c.clock = emu::ClockMode::kVirtual;
  return c;
}

// A machine directory t/m in a fresh temporary folder, and its loading.
class MachineDirTest : public ::testing::Test {
 protected:
  std::unique_ptr<emu::Machine> load() { return load_machine(dir, test_config(t), &fresh, &error); }

  TempDir t;
  // Must stay below `t`: members are initialised in the order of declaration, and this path is
  // built from the folder. The folder m does not exist yet, so the first load of a test finds a
  // new machine.
  MachineDir dir{t / "m"};
  bool fresh = false;
  std::string error;
};

TEST_F(MachineDirTest, ANewMachineGetsDriveCWithAnAutoexecAndPowersOn) {
  auto m = load();
  ASSERT_TRUE(m) << error;
  EXPECT_TRUE(fresh);
  EXPECT_EQ(read_file(dir.drive_c() / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\VTU\r\nSET TEMP=C:\\TEMP\r\n");
  EXPECT_EQ(m->bios().state().mode, 0x03);
  EXPECT_EQ(m->config().drive_c, dir.drive_c());
}

TEST_F(MachineDirTest, AnExistingAutoexecIsLeftAlone) {
  // The folder and its AUTOEXEC.BAT are there but machine.txt is not, so the machine still counts
  // as new. The default must be held back by the existing file alone.
  std::filesystem::create_directories(dir.drive_c());
  write_file(dir.drive_c() / "AUTOEXEC.BAT", "VTU M5\r\n");
  ASSERT_TRUE(prepare_machine_dir(dir, &error)) << error;
  EXPECT_EQ(read_file(dir.drive_c() / "AUTOEXEC.BAT"), "VTU M5\r\n");
}

TEST_F(MachineDirTest, RegistersVideoMemoryAndBiosStateSurviveASaveAndLoad) {
  {
    auto m = load();
    ASSERT_TRUE(m) << error;
    m->vga().set_reg(B::kGc, 0x12, 0x73);
    m->vga().set_reg(B::kGc, 0x13, 0x5A);
    m->vga().set_reg(B::kCrtc, 0x83, 0x44);
    m->vga().vram()[12345] = 0xAB;
    // The last byte shows that the memory is kept to its full length; a file cut short would still
    // hold byte 12345.
    m->vga().vram().back() = 0xCD;
    emu::BiosState b = m->bios().state();
    b.cursor_col = 9;
    b.cursor_row = 4;
    m->bios().set_state(b);
    ASSERT_TRUE(save_machine(dir, *m, &error)) << error;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.state_file()));
  EXPECT_FALSE(std::filesystem::exists(t / "m/machine.txt.tmp"));
  EXPECT_FALSE(std::filesystem::exists(t / "m/vram.bin.tmp"));
  auto m = load();
  ASSERT_TRUE(m) << error;
  EXPECT_FALSE(fresh);
  // Just the high half is compared (73h gives 70h), because bits 0-1 of GC 12h follow the
  // installed memory size and need not come back as written.
  EXPECT_EQ(m->vga().reg(B::kGc, 0x12) & 0xF0, 0x70);
  EXPECT_EQ(m->vga().reg(B::kGc, 0x13), 0x5A);
  EXPECT_EQ(m->vga().reg(B::kCrtc, 0x83), 0x44);
  EXPECT_EQ(m->vga().vram()[12345], 0xAB);
  EXPECT_EQ(m->vga().vram().back(), 0xCD);
  EXPECT_EQ(m->bios().state().cursor_col, 9);
  EXPECT_EQ(m->bios().state().cursor_row, 4);
}

TEST_F(MachineDirTest, ADamagedStateFileNamesTheFileAndLineAndIsNotReplaced) {
  {
    auto m = load();
    ASSERT_TRUE(m) << error;
    ASSERT_TRUE(save_machine(dir, *m, &error)) << error;
  }
  std::string text = read_file(dir.state_file());
  size_t at = text.find("gc.12=");
  // Eight characters are the name, the equals sign and the two digits. The text keeps its length
  // and its line breaks, so `at` still marks the damaged line below.
  text.replace(at, 8, "gc.12=QQ");
  write_file(dir.state_file(), text);
  int line = 1;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';

  auto m = load();
  EXPECT_FALSE(m);
  EXPECT_EQ(error.find(dir.state_file().string() + ": line " + std::to_string(line) + ": "), 0u) << error;
  EXPECT_EQ(read_file(dir.state_file()), text) << "a damaged file stays for its owner to mend";
}

TEST_F(MachineDirTest, VideoMemoryOfTheWrongSizeIsAnError) {
  {
    auto m = load();
    ASSERT_TRUE(m) << error;
    ASSERT_TRUE(save_machine(dir, *m, &error)) << error;
  }
  // Asked after the save, since the name comes from the machine.txt that the save wrote.
  const auto memory = current_vram_file(dir);
  write_file(memory, "short");
  EXPECT_FALSE(load());
  EXPECT_NE(error.find(memory.filename().string() + ": 5 bytes"), std::string::npos) << error;
  std::filesystem::remove(memory);
  EXPECT_FALSE(load());
  EXPECT_NE(error.find(memory.filename().string() + ": cannot read it: No such file"), std::string::npos) << error;
}

TEST(MachineDir, AFailedAtomicWriteKeepsTheOldFile) {
  TempDir t;
  const auto target = t / "machine.txt";
  std::string error;
  ASSERT_TRUE(write_file_atomically(target, "old\n", &error)) << error;
  ASSERT_TRUE(write_file_atomically(target, "new\n", &error)) << error;
  EXPECT_EQ(read_file(target), "new\n");
  // Files may not grow past 4 bytes: the write of the temporary file fails,
  // the file stays as it was and no temporary file is left beside it.
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  struct rlimit small = before;
  small.rlim_cur = 4;
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error, which is the path under test.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_file_atomically(target, "newer\n", &error);
  // Limit and handler are put back before any check runs, so that test output sent to a file is
  // not cut off by the limit.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  // The dot after the name is part of the match: a message with the bare target path and a colon
  // would not pass.
  EXPECT_NE(error.find("machine.txt."), std::string::npos) << error;
  EXPECT_EQ(read_file(target), "new\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(MachineDir, TheSecondRunWaitsThenFailsWhileTheFirstHoldsTheLock) {
  TempDir t;
  MachineDir dir{t.path()};
  // Two objects in one process stand for two runs. This needs a lock that conflicts between two
  // openings of the file, not one that belongs to the process.
  MachineLock first, second;
  std::string error;
  ASSERT_TRUE(first.acquire(dir, 0, &error)) << error;
  // A timeout of 0 makes the attempt fail without a wait, so the test takes no time.
  EXPECT_FALSE(second.acquire(dir, 0, &error));
  EXPECT_NE(error.find("in use by another run"), std::string::npos) << error;
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_TRUE(second.acquire(dir, 0, &error)) << error;
}

TEST(MachineDir, TheDirectoryComesFromTheOptionThenTheEnvironment) {
  std::string error;
  const char* saved_machine = getenv("VTU_MACHINE");
  const char* saved_xdg = getenv("XDG_STATE_HOME");
  // The values are copied at once, as setenv and unsetenv may invalidate the pointers getenv
  // returned. Afterwards the pointers serve just to tell set from unset.
  std::string keep_machine = saved_machine ? saved_machine : "";
  std::string keep_xdg = saved_xdg ? saved_xdg : "";
  setenv("VTU_MACHINE", "/env/machine", 1);
  setenv("XDG_STATE_HOME", "/xdg", 1);
  EXPECT_EQ(resolve_machine_dir("/opt/m", &error), "/opt/m");
  EXPECT_EQ(resolve_machine_dir("", &error), "/env/machine");
  unsetenv("VTU_MACHINE");
  EXPECT_EQ(resolve_machine_dir("", &error), "/xdg/vtu");
  unsetenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  if (home) {
    EXPECT_EQ(resolve_machine_dir("", &error), std::filesystem::path(home) / ".local/state/vtu");
  }
  // Both variables are unset by now, so one that was not set at the start needs nothing done.
  if (saved_machine) setenv("VTU_MACHINE", keep_machine.c_str(), 1);
  if (saved_xdg) setenv("XDG_STATE_HOME", keep_xdg.c_str(), 1);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A directory of the older layout (vram.bin, no vram= line) loads as it
// is; the first save moves the memory into a file of its own that
// machine.txt names, and vram.bin goes.
TEST_F(MachineDirTest, TheOlderLayoutLoadsAndMovesOnAtTheFirstSave) {
  {
    auto m = load();
    ASSERT_TRUE(m) << error;
    m->vga().set_reg(B::kGc, 0x13, 0x5A);
    m->vga().vram()[777] = 0x42;
    ASSERT_TRUE(save_machine(dir, *m, &error)) << error;
  }
  std::filesystem::rename(current_vram_file(dir), dir.vram_file());
  std::string text = read_file(dir.state_file());
  // The video memory section is the last one written, so cutting from its title to the end removes
  // the vram= line and nothing else.
  text.erase(text.find("\n# video memory"));
  write_file(dir.state_file(), text + "\n");

  auto m = load();
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->vga().reg(B::kGc, 0x13), 0x5A);
  EXPECT_EQ(m->vga().vram()[777], 0x42);
  ASSERT_TRUE(save_machine(dir, *m, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.vram_file()));
  EXPECT_NE(read_file(dir.state_file()).find("\nvram=vram."), std::string::npos);
  auto again = load();
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->vga().vram(), m->vga().vram());
}

// Only a new machine gets the default AUTOEXEC.BAT.
TEST_F(MachineDirTest, AMachineWhoseAutoexecWasDeletedKeepsHavingNone) {
  auto m = load();
  ASSERT_TRUE(m) << error;
  // Without this save there would be no machine.txt, and the next load would treat the machine as
  // new and create AUTOEXEC.BAT again.
  ASSERT_TRUE(save_machine(dir, *m, &error)) << error;
  std::filesystem::remove(dir.drive_c() / "AUTOEXEC.BAT");
  ASSERT_TRUE(load()) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.drive_c() / "AUTOEXEC.BAT"));
}

}  // namespace
}  // namespace host
