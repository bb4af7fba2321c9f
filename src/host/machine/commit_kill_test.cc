// A run killed (SIGKILL) before each file operation of its commits, the lock
// and the holder record, one run per operation: afterwards the machine loads
// and is exactly the state before the run or the state after it, and the
// next run leaves no file of the killed one behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "test_support/helpers.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

struct Ran {
  int status = -1;  // exit status, or -signal
  std::string err;
};

// Runs "PROGRAM --machine=DIR ARGS" with VTU_TEST_KILL_AT=kill_at (0: never).
Ran run(const TempDir& t, const fs::path& machine, const std::string& program, const std::string& args,
        int kill_at = 0) {
  const std::string err = (t / "err.txt").string();
  std::string cmd = "VTU_TEST_KILL_AT=" + std::to_string(kill_at) + " '" + std::string(VTU_BINARY_DIR) + "/" + program +
                    "' '--machine=" + machine.string() + "' " + args + " </dev/null >/dev/null 2>'" + err + "'";
  // Run by a shell: a child killed by a signal shows as 128 + the signal.
  const int raw = std::system(cmd.c_str());
  Ran r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (r.status > 128) r.status = -(r.status - 128);
  r.err = read_file(err);
  return r;
}

struct Snapshot {
  bool exists = false;
  MachineState state;
  std::vector<uint8_t> vram;
  bool operator==(const Snapshot& o) const {
    return exists == o.exists && (!exists || (state == o.state && vram == o.vram));
  }
};

Snapshot snapshot(const fs::path& machine, std::string* error) {
  Snapshot s;
  if (!fs::exists(machine / "machine.txt")) return s;
  s.exists = read_machine_files(MachineDir{machine}, &s.state, &s.vram, error);
  if (!s.exists) s.vram = {1};  // unloadable: equal to nothing
  return s;
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The machine of the older layout: video memory in vram.bin, no vram= line.
void make_old_layout(const fs::path& m) {
  const fs::path memory = current_vram_file(MachineDir{m});
  fs::rename(memory, m / "vram.bin");
  std::string text = read_file(m / "machine.txt");
  text.erase(text.find("\nvram="));
  write_file(m / "machine.txt", text + "\n");
}

struct KillCase {
  const char* name;
  const char* setup;  // a vtu-pc command that makes the machine before ("" none: a new machine)
  bool old_layout;
  const char* program;
  const char* args;
};

TEST(CommitKill, EveryOperationOfARunKilledLeavesTheOldOrTheNewMachine) {
  const KillCase cases[] = {
      {"vtu-pc set, the memory size changes", "set gc.13=5A", false, "vtu-pc", "set memory=0"},
      {"vtu Mode12", "set gc.13=5A", false, "vtu", "--display=none --keys= Mode12"},
      {"vtu-pc set on a machine of the older layout", "set gc.13=5A", true, "vtu-pc", "set memory=1"},
      {"the first run of a new machine", "", false, "vtu", "--display=none --keys= Mode12"},
  };
  std::set<std::string> operations;
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const fs::path before = t / "before", after = t / "after", killed = t / "killed";
    std::string error;
    if (*c.setup) {
      ASSERT_EQ(run(t, before, "vtu-pc", c.setup).status, 0);
      if (c.old_layout) make_old_layout(before);
    } else {
      fs::create_directory(before);
    }
    fs::copy(before, after, fs::copy_options::recursive);
    ASSERT_EQ(run(t, after, c.program, c.args).status, 0);
    const Snapshot old_state = snapshot(before, &error), new_state = snapshot(after, &error);
    ASSERT_TRUE(new_state.exists) << error;
    ASSERT_FALSE(old_state == new_state);

    int n = 1;
    for (; n < 100; ++n) {
      SCOPED_TRACE("killed at operation " + std::to_string(n));
      fs::remove_all(killed);
      fs::copy(before, killed, fs::copy_options::recursive);
      Ran r = run(t, killed, c.program, c.args, n);
      r.err = test_support::without_new_machine_line(r.err);
      if (r.status == 0) break;  // every operation done
      ASSERT_EQ(r.status, -SIGKILL) << r.err;
      ASSERT_EQ(r.err.rfind("killed before ", 0), 0u) << r.err;
      operations.insert(r.err.substr(14, r.err.find('\n') - 14));
      const Snapshot left = snapshot(killed, &error);
      EXPECT_TRUE(left == old_state || left == new_state) << r.err << error;
      // The next run loads it and takes away what the killed one left.
      const Ran next = run(t, killed, "vtu-pc", "set id=C0");
      ASSERT_EQ(next.status, 0) << next.err;
      const std::set<std::string> files = files_in(killed);
      const std::set<std::string> want = {"c", "lock", "machine.txt", current_vram_file(MachineDir{killed}).filename()};
      EXPECT_EQ(files, want);
      EXPECT_NE(*files_in(killed).begin(), "vram.bin");
      EXPECT_TRUE(fs::exists(killed / "c" / "AUTOEXEC.BAT"));
    }
    EXPECT_GT(n, 5) << "the run did almost no file operation";
    EXPECT_LT(n, 100);
  }
  for (const char* op : {"open", "write", "fsync", "rename", "unlink", "link"})
    EXPECT_TRUE(operations.count(op)) << "never killed before " << op;
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Runs of every kind that writes the machine, each killed after a random
// moment or left to end: no kill leaves a machine that does not load, a
// machine.txt of one run over the video memory of another (only a text
// mode's memory holds the attribute byte 07h of its thousands of cells), or
// an AUTOEXEC.BAT without the user's lines.
TEST(CommitKill, TwoHundredRunsKilledAtRandomMoments) {
  TempDir t;
  const std::string m = "--machine=" + (t / "m").string();
  const std::string vtu = std::string(VTU_BINARY_DIR) + "/vtu", pc = std::string(VTU_BINARY_DIR) + "/vtu-pc";
  const std::vector<std::vector<std::string>> kinds = {
      {vtu, m, "--display=none", "--keys=", "Mode12"},
      {pc, m, "set", "memory=2"},
      {vtu, m, "--display=none", "M5"},
      {vtu, m, "--display=none", "--keys=ESC y"},
      {vtu, m, "--display=none", "--keys=", "Mode3"},
      {pc, m, "set", "memory=3"},
  };
  const std::string user_lines = "@ECHO OFF\r\nSET KEEP=THIS\r\nPATH C:\\DOS;C:\\VTU\r\n";
  ASSERT_EQ(run(t, t / "m", "vtu-pc", "set gc.13=5A").status, 0);
  write_file(t / "m" / "c" / "AUTOEXEC.BAT", user_lines);

  std::mt19937 random(20261220);
  int unloadable = 0, mixed = 0, lost_lines = 0, ended_badly = 0, killed = 0;
  std::string first_problem;
  for (int i = 0; i < 200; ++i) {
    const pid_t pid = spawn(kinds[static_cast<size_t>(i) % kinds.size()]);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    ::kill(pid, SIGKILL);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    if (WIFSIGNALED(raw))
      ++killed;
    else if (WEXITSTATUS(raw) != 0)
      ++ended_badly;

    MachineState state;
    std::vector<uint8_t> vram;
    std::string error;
    if (!read_machine_files(MachineDir{t / "m"}, &state, &vram, &error)) {
      ++unloadable;
      if (first_problem.empty()) first_problem = error;
      continue;
    }
    const auto attributes = std::count(vram.begin(), vram.end(), uint8_t{0x07});
    if ((state.bios.mode == 0x03) != (attributes >= 2000)) ++mixed;
    const std::string autoexec = read_file(t / "m" / "c" / "AUTOEXEC.BAT");
    for (const char* line : {"@ECHO OFF\r\n", "SET KEEP=THIS\r\n", "PATH C:\\DOS;C:\\VTU\r\n"})
      if (autoexec.find(line) == std::string::npos) ++lost_lines;
  }
  EXPECT_EQ(unloadable, 0) << first_problem;
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(lost_lines, 0);
  EXPECT_EQ(ended_badly, 0);
  EXPECT_GT(killed, 20) << "hardly any run was killed: the test shows nothing";

  ASSERT_EQ(run(t, t / "m", "vtu-pc", "set id=C0").status, 0);
  EXPECT_EQ(files_in(t / "m"),
            (std::set<std::string>{"c", "lock", "machine.txt", current_vram_file(MachineDir{t / "m"}).filename()}));
}

}  // namespace
}  // namespace host
