// Several `vtu` runs on one machine directory at once: the lock lets one run
// at a time, and the state file is always a whole one that a run wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sysexits.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/app.h"
#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using namespace test_support;

struct VtuRun {
  std::string option;
  int type;  // what GC 12h bits 4-7 hold after it
  int gc13;  // what GC 13h holds after it; -1 = as the run before left it
  pid_t pid = -1;
  int status = -1;
};

// What a new machine holds in GC 12h and GC 13h, from a run that writes nothing.
MachineState fresh_state(const TempDir& t) {
  const std::string program = std::string(VTU_BINARY_DIR) + "/vtu";
  const std::string cmd =
      "'" + program + "' '--machine=" + (t / "fresh").string() + "' --display=none mode3 </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  MachineState s;
  std::string error;
  EXPECT_TRUE(parse_machine_state(read_file(t / "fresh" / "machine.txt"), &s, &error)) << error;
  return s;
}

// Starts the runs at once on t/m, their output in t/outN and t/errN, and
// waits for them all.
void run_at_once(const TempDir& t, std::vector<VtuRun>& runs) {
  const std::string program = std::string(VTU_BINARY_DIR) + "/vtu";
  const std::string machine = "--machine=" + (t / "m").string();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Each run may wait for all the others, on a machine loaded by more.
    runs[i].pid = spawn({program, machine, "--display=none", "--wait=120", runs[i].option}, {},
                        {.path = (t / ("out" + std::to_string(i))).string()},
                        {.path = (t / ("err" + std::to_string(i))).string()});
    ASSERT_GT(runs[i].pid, 0);
  }
  for (VtuRun& r : runs) r.status = wait_for(r.pid);
}

// The run got through and showed its Monitor Type.
void check_run(const TempDir& t, const VtuRun& r, std::size_t i) {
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
}

// The state t/m holds is whole, and one of the runs wrote it: its Monitor
// Type with the GC 13h it leaves (a run that keeps GC 13h: any one it may
// have found).
void check_state(const TempDir& t, const std::vector<VtuRun>& runs, const MachineState& fresh) {
  std::vector<int> gc13_possible = {fresh.gc[0x13]};
  for (const VtuRun& r : runs)
    if (r.gc13 >= 0) gc13_possible.push_back(r.gc13);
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
}

// Starts the eight runs at once on t/m and checks what they leave.
void eight_runs_at_once(const TempDir& t) {
  std::vector<VtuRun> runs = {
      {"M1", 1, 0x00}, {"M2", 2, 0x00}, {"M3", 3, 0x00}, {"M4", 4, 0x01},
      {"M5", 5, 0x02}, {"M6", 6, 0x42}, {"M7", 7, -1},   {"M7,1,2,2,1", 7, 0x5A},
  };
  const MachineState fresh = fresh_state(t);
  ASSERT_NO_FATAL_FAILURE(run_at_once(t, runs));
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_NO_FATAL_FAILURE(check_run(t, runs[i], i));
  ASSERT_NO_FATAL_FAILURE(check_state(t, runs, fresh));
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
