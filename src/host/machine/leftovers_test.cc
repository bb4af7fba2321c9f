// What a run may remove from a machine directory: only what it can tell is a
// temporary file of a run that died. A machine whose last state cannot be
// read keeps every file, and the message names them; the host's temporary
// files in drive C: go, the user's files and the program's own stay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/machine/machine_dir.h"
#include "host/testing/test_run.h"
#include "test_support/helpers.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every path under t/m with the size and a hash of its bytes, one a line
// (lock and holder aside: a run makes them).
std::string files_of(const TempDir& t) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(t / "m")) {
    const std::string name = fs::relative(e.path(), t / "m").string();
    if (name == "lock" || name == "holder") continue;
    const std::string bytes = e.is_regular_file() ? read_file(e.path()) : "";
    files[name] = e.is_regular_file()
                      ? std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes))
                      : "a folder";
  }
  std::string out;
  for (const auto& [name, what] : files) out += name + ": " + what + "\n";
  return out;
}

// A machine with one commit and the text spare a killed run leaves.
void make_machine(const TempDir& t) {
  ASSERT_EQ(run(t, "vtu-pc", "--machine=m set gc.13=5A").status, 0);
  write_file(t / "m/machine.txt.Ab3dEf", read_file(t / "m/machine.txt"));
}

// machine.txt cut after each of its lines in turn, then a writer takes the
// lock and loads: when the cut file is not a whole state, it stops, removes
// nothing and names the files it kept. Regression: a file cut before its
// vram= line reads as one of the older layout, and its video memory file was
// taken for a leftover and deleted. Every line through the library a run
// uses; a few through vtu-pc, the whole way.
TEST(DamagedState, AStateFileCutAtAnyLineMakesAWriterRemoveNothing) {
  TempDir t;
  ASSERT_NO_FATAL_FAILURE(make_machine(t));
  const std::string whole = read_file(t / "m/machine.txt");
  fs::copy(t / "m", t / "whole", fs::copy_options::recursive);
  const std::string kept =
      "(the files of its last state are kept as they are: machine.txt, machine.txt.Ab3dEf, "
      "vram.0001.bin)";
  std::vector<size_t> ends = {0};
  for (size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) ends.push_back(at + 1);
  const size_t before_vram = whole.find("\nvram=") + 1;
  int refused = 0;
  const MachineDir dir{t / "m"};
  for (size_t cut : ends) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    write_file(t / "m/machine.txt", whole.substr(0, cut));
    const auto before = files_of(t);
    std::string error;
    bool loaded = false;
    {
      MachineLock lock;
      ASSERT_TRUE(lock.acquire(dir, 0, &error)) << error;
      emu::MachineConfig config;
      config.clock = emu::ClockMode::kVirtual;
      bool fresh = false;
      loaded = load_machine(dir, config, &fresh, &error) != nullptr;
    }
    if (!loaded) {
      ++refused;
      ASSERT_EQ(files_of(t), before) << error;
      EXPECT_NE(error.find(kept), std::string::npos) << error;
    }
    if (cut == 0 || cut == before_vram || cut == whole.size() / 2) {
      const Result r = run(t, "vtu-pc", "--machine=m set monitor=VGA");
      EXPECT_EQ(r.status, 65) << r.err;
      EXPECT_EQ(files_of(t), before) << r.err;
      EXPECT_NE(r.err.find(kept), std::string::npos) << r.err;
    }
    if (loaded) {  // a whole state (the cut took only comments): the machine as it was, for the next cut
      fs::remove_all(t / "m");
      fs::copy(t / "whole", t / "m", fs::copy_options::recursive);
    }
  }
  // Only the cuts after the vram= line leave a whole state.
  EXPECT_EQ(refused, static_cast<int>(ends.size()) - 2);
}

// The file machine.txt names is missing or of the wrong size: 65 from vtu
// and vtu-pc, and every file stays, the other video memory files too.
TEST(DamagedState, AMissingOrWrongSizedMemoryFileMakesARunRemoveNothing) {
  struct Case {
    const char* name;
    void (*spoil)(const TempDir& t);
    const char* message;
  };
  const Case cases[] = {
      {"vram= names a file that does not exist",
       [](const TempDir& t) {
         std::string text = read_file(t / "m/machine.txt");
         text.replace(text.find("vram=vram.0001.bin"), 18, "vram=vram.0099.bin");
         write_file(t / "m/machine.txt", text);
       },
       "m/vram.0099.bin: cannot read it: No such file or directory (m/machine.txt names it)"},
      {"the memory file cut short", [](const TempDir& t) { fs::resize_file(t / "m/vram.0001.bin", 1000); },
       "m/vram.0001.bin: 1000 bytes, expected 2097152 for memory=3"},
      {"the memory file too long", [](const TempDir& t) { fs::resize_file(t / "m/vram.0001.bin", 4u << 20); },
       "m/vram.0001.bin: 4194304 bytes, expected 2097152 for memory=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_NO_FATAL_FAILURE(make_machine(t));
    write_file(t / "m/vram.0002.bin", std::string(2u << 20, '\0'));  // another memory file, not named
    c.spoil(t);
    const auto before = files_of(t);
    for (const char* words :
         {"vtu --machine=m --display=none M5", "vtu-pc --machine=m set monitor=VGA", "vtu-pc --machine=m status"}) {
      const std::string program = std::string(words).substr(0, std::string(words).find(' '));
      const Result r = run(t, program, std::string(words).substr(program.size() + 1));
      EXPECT_EQ(r.status, 65) << words << ": " << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("kept as they are: machine.txt, machine.txt.Ab3dEf, vram.0001.bin, vram.0002.bin"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(files_of(t), before) << words;
    }
  }
}

// Files in drive C: before a run that takes the lock, and whether each one
// is still there after it.
TEST(DriveCLeftovers, OnlyTheHostsOwnDeadTemporaryFilesGo) {
  struct File {
    const char* name;
    std::string bytes;
    bool stays;
  };
  const std::string part_of_default = "@ECHO OFF\r\nPROMPT";
  const std::vector<File> files = {
      {"AUTOEXEC.BAT.x7Yq2Z", "", false},               // killed before its write
      {"AUTOEXEC.BAT.Q9w8E7", part_of_default, false},  // killed in its write
      {"AUTOEXEC.BAT.backup", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\VTU\r\nSET TEMP=C:\\TEMP\r\n", false},
      {"AUTOEXEC.BAT.mine12", "REM my own lines\r\n", true},  // the user's
      {"AUTOEXEC.BAT.old", "", true},                         // not a name the host makes
      {"AUTOEXEC.TMP", "REM the program's\r\n", true},
      {"AUTOEXEC.NEW", "REM the program's\r\n", true},
      {"AUTOEXEC.VTU", "REM the program's backup\r\n", true},
      {"NOTES.TXT", "kept\r\n", true},
      {".NOTES.TXT.Zx81Kq", "", false},     // a write through a hard link, killed
      {".NOTES.TXT.Zx81Kr", "data", true},  // holds something: not the host's
      {".GONE.TXT.Zx81Ks", "", true},       // nothing of that name beside it
      {"DOS/.NOTES.TXT.Aa11Bb", "", true},  // DOS holds no NOTES.TXT
      {"TEMP/NOTES.TXT", "", true},
      {"TEMP/.NOTES.TXT.Aa11Bc", "", false},  // in a folder of the drive
  };
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", "--machine=m set gc.13=5A").status, 0);
  // The default AUTOEXEC.BAT is the "backup" case above: a part of it or all of it.
  for (const File& f : files) write_file(t / "m/c" / f.name, f.bytes);
  ASSERT_EQ(run(t, "vtu-pc", "--machine=m set id=C0").status, 0);
  for (const File& f : files) EXPECT_EQ(fs::exists(t / "m/c" / f.name), f.stays) << f.name;
}

// The reproducer: a new machine killed while its default AUTOEXEC.BAT is
// written leaves AUTOEXEC.BAT.XXXXXX beside it; the next run clears it and
// writes the default file.
TEST(DriveCLeftovers, ANewMachineKilledWhileItsAutoexecIsWrittenLeavesNothingAfterTheNextRun) {
  for (int kill_at = 1; kill_at <= 3; ++kill_at) {
    SCOPED_TRACE("killed before operation " + std::to_string(kill_at));
    TempDir t;
    const Result killed =
        run(t, "vtu", "--machine=m --display=none M5", "VTU_TEST_KILL_AT=" + std::to_string(kill_at) + " ");
    ASSERT_EQ(killed.status, 128 + 9) << killed.err;
    ASSERT_EQ(run(t, "vtu", "--machine=m --display=none M5").status, 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t / "m/c")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "TEMP"}));
    EXPECT_EQ(read_file(t / "m/c/AUTOEXEC.BAT"), kDefaultAutoexec);
  }
}

}  // namespace
}  // namespace host
