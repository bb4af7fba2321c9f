// Several `vtu` runs on one machine directory at once: the lock lets one run
// at a time, and the state file is always a whole one that a run wrote.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sysexits.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/machine_dir.h"
#include "host/machine_state.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using namespace test_support;

struct VtuRun {
  std::string option;
  int type;      // what GC 12h bits 4-7 hold after it
  int gc13;      // what GC 13h holds after it; -1 = as the run before left it
  pid_t pid = -1;
  int status = -1;
};

// What a new machine holds in GC 12h and GC 13h, from a run that writes nothing.
MachineState fresh_state(const TempDir& t) {
  const std::string program = std::string(VTU_BINARY_DIR) + "/vtu";
  const std::string cmd = "'" + program + "' '--machine=" + (t / "fresh").string() +
                          "' --display=none mode3 </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  MachineState s;
  std::string error;
  EXPECT_TRUE(parse_machine_state(read_file(t / "fresh" / "machine.txt"), &s, &error)) << error;
  return s;
}

// Starts the eight runs at once on t/m and checks what they leave.
void eight_runs_at_once(const TempDir& t) {
  std::vector<VtuRun> runs = {
      {"M1", 1, 0x00}, {"M2", 2, 0x00}, {"M3", 3, 0x00}, {"M4", 4, 0x01},
      {"M5", 5, 0x02}, {"M6", 6, 0x42}, {"M7", 7, -1},   {"M7,1,2,2,1", 7, 0x5A},
  };
  const MachineState fresh = fresh_state(t);
  const std::string program = std::string(VTU_BINARY_DIR) + "/vtu";
  const std::string machine = "--machine=" + (t / "m").string();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (t / ("out" + std::to_string(i))).string();
    const std::string err = (t / ("err" + std::to_string(i))).string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string display = "--display=none";
    // Each run may wait for all the others, on a machine loaded by more.
    std::string wait = "--wait=120";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(machine.c_str()), display.data(),
                    wait.data(), runs[i].option.data(), nullptr};
    ASSERT_EQ(posix_spawn(&runs[i].pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  for (VtuRun& r : runs) {
    int raw = 0;
    ASSERT_EQ(waitpid(r.pid, &raw, 0), r.pid);
    r.status = raw;
  }

  std::vector<int> gc13_possible = {fresh.gc[0x13]};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const VtuRun& r = runs[i];
    SCOPED_TRACE(r.option);
    const std::string err = read_file(t / ("err" + std::to_string(i)));
    ASSERT_TRUE(WIFEXITED(r.status)) << "killed by signal " << WTERMSIG(r.status) << "\n" << err;
    // A run that waited longer than --wait allows ends with status 75 and
    // names the holder; eight short runs are expected to get through.
    if (WEXITSTATUS(r.status) == EX_TEMPFAIL) {
      EXPECT_NE(err.find("is in use by vtu (PID "), std::string::npos) << err;
    }
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << err;
    EXPECT_NE(read_file(t / ("out" + std::to_string(i))).find("Monitor Type (" + std::to_string(r.type) + ")"),
              std::string::npos);
    if (r.gc13 >= 0) gc13_possible.push_back(r.gc13);
  }

  MachineState state;
  std::string error;
  ASSERT_TRUE(parse_machine_state(read_file(t / "m" / "machine.txt"), &state, &error)) << error;
  const int type = state.gc[0x12] >> 4;
  EXPECT_EQ(state.gc[0x12] & 0x0F, fresh.gc[0x12] & 0x0F) << "the memory bits stay";
  bool found = false;
  for (const VtuRun& r : runs) {
    if (r.type != type) continue;
    if (r.gc13 >= 0 && state.gc[0x13] == r.gc13) found = true;
    if (r.gc13 < 0 && std::find(gc13_possible.begin(), gc13_possible.end(), state.gc[0x13]) != gc13_possible.end())
      found = true;
  }
  EXPECT_TRUE(found) << "GC 12h " << int{state.gc[0x12]} << " GC 13h " << int{state.gc[0x13]};
  EXPECT_EQ(read_file(t / "m" / "c" / "AUTOEXEC.BAT"), read_file(t / "fresh" / "c" / "AUTOEXEC.BAT"));
  // No temporary file of a save is left behind.
  for (const auto& e : std::filesystem::recursive_directory_iterator(t / "m")) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

// A directory with drive C: in place and no machine yet: the runs meet only
// at the lock, and the first one through powers the machine on.
TEST(Concurrency, EightRunsAtOnceOnANewMachineAllGetThroughAndLeaveAWholeState) {
  TempDir t;
  std::string error;
  ASSERT_TRUE(prepare_machine_dir(MachineDir{t / "m"}, &error)) << error;
  eight_runs_at_once(t);
}

// Not even drive C: made yet: every run makes the folder and AUTOEXEC.BAT
// before it takes the lock. Regression: they once shared one temporary file
// name, so the runs that lost the race to rename it failed.
TEST(Concurrency, EightFirstRunsOnAnEmptyDirectoryAllGetThrough) {
  TempDir t;
  eight_runs_at_once(t);
}

}  // namespace
}  // namespace host
