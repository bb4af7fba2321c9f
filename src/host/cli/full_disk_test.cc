// Every kind of write on a full disk (a small tmpfs, mounted in a mount
// namespace of the run's own, so root is needed): the run names the file and
// the reason of the call that failed ("No space left on device"), ends with
// 74 when a write failed or 73 when a file could not be created, and keeps
// the machine's last state whole. 65 stays for damaged input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/outputs/animation.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

using namespace testing;

struct FullCase {
  const char* name;
  // Shell commands run in t before the command (in the namespace): they
  // mount the small file systems and fill them. @VTU@ and @PC@ are the
  // programs.
  std::string setup;
  std::string command;  // the vtu or vtu-pc command that meets the full disk
  int status;
  std::string message;  // in standard error
};

std::string programs(std::string s) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"@VTU@", std::string(VTU_BINARY_DIR) + "/vtu"},
                                 {"@PC@", std::string(VTU_BINARY_DIR) + "/vtu-pc"}})
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), shell_quote(to));
  return s;
}

// A file system `size` big at `dir` (filled by the setup where it must be full).
std::string small_disk(const std::string& dir, const std::string& size) {
  return "mkdir -p " + dir + " && mount -t tmpfs -o size=" + size + " tmpfs " + dir + " && ";
}
const char* const kFill =
    "fill() { head -c \"$2\" /dev/zero > \"$1\" 2>/dev/null; head -c 100000000 /dev/zero >> \"$1\" 2>/dev/null; true; "
    "}; ";

// Whether this user may mount in a mount namespace of its own: root may,
// unless a container took the capability away.
bool may_mount() { return ::geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0; }

TEST(FullDisk, EachKindOfWriteNamesTheReasonAndItsStatus) {
  if (!may_mount())
    GTEST_SKIP() << "a full disk is a small tmpfs mounted for the test, which takes root allowed to mount; not run as "
                 << ::geteuid();
  const std::string enospc = "No space left on device";
  // clang-format off
  const FullCase cases[] = {
      {"the state: a new memory size", small_disk("d", "3m") + "@PC@ --machine=d/m set gc.13=5A && fill d/filler 0 && ",
       "@PC@ --machine=d/m set memory=2", 74, "d/m/vram.0002.bin: cannot write it: " + enospc},
      {"the state: a run's commits", small_disk("d", "3m") + "@PC@ --machine=d/m set gc.13=5A && fill d/filler 0 && ",
       "@VTU@ --machine=d/m --display=none M5", 74, "d/m/vram.0002.bin: cannot write it: " + enospc},
      {"the state: no file can be created", "mkdir -p d && mount -t tmpfs -o size=8m,nr_inodes=12 tmpfs d && "
       "@PC@ --machine=d/m set gc.13=5A && for i in 1 2 3 4 5 6 7 8 9 10 11 12; do touch d/f$i 2>/dev/null; done; ",
       "@PC@ --machine=d/m set gc.13=00", 73, "d/m/machine.txt: cannot create a new one beside it: " + enospc},
      {"drive C: the AUTOEXEC update", "@PC@ --machine=m set gc.13=5A && " + small_disk("m/c", "64k") +
       "printf '@ECHO OFF\\r\\n' > m/c/AUTOEXEC.BAT && fill m/c/filler 0 && ",
       "@VTU@ --machine=m --display=none --keys='ESC y'", 74, "/m/c/AUTOEXEC.VTU: cannot write it: " + enospc},
      {"snapshots", small_disk("out", "64k") + "fill out/filler 0 && ",
       "@VTU@ --machine=m --display=none --snapshots=out/s M5", 74,
       "out/s/index.html: cannot write the report page (" + enospc},
      {"snapshots, the page written", small_disk("out", "64k") + "@VTU@ --machine=m --display=none --snapshots=out/s M5 && "
       "fill out/filler 0 && ", "@VTU@ --machine=m --display=none --snapshots=out/s M7,1,2,2,1 autotest 0", 74, ": cannot write"},
      {"the trace", small_disk("out", "64k") + "fill out/filler 0 && ",
       "@VTU@ --machine=m --display=none --trace=out/t.txt M5", 74, "out/t.txt: cannot write the trace: " + enospc},
      {"the key record", small_disk("out", "64k") + "fill out/filler 0 && ",
       "@VTU@ --machine=m --display=none --keys='ESC n' --record=out/r.txt", 74,
       "out/r.txt: cannot write the key record: " + enospc},
      {"the capture", small_disk("out", "64k") + "fill out/filler 0 && ",
       "@VTU@ --machine=m --display=none --capture=out/c.webp M5", 74,
       "out/c.webp: cannot write the capture (" + enospc},
  };
  // clang-format on
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.command.find("--capture=") != std::string::npos && !AnimationEncoder::available()) continue;  // no libwebp
    TempDir t;
    const std::string script = std::string(kFill) + programs(c.setup) + programs(c.command) +
                               " </dev/null >out.txt 2>err.txt; echo $? > status.txt; "
                               "cp -r d/m saved 2>/dev/null; true";
    write_file(t / "run.sh", script);
    const std::string cmd = "cd " + shell_quote(t.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                            "unshare -m sh run.sh >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string err = read_file(t / "err.txt");
    EXPECT_EQ(std::atoi(read_file(t / "status.txt").c_str()), c.status) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    for (const char* wrong : {"Success", "Inappropriate ioctl"}) EXPECT_EQ(err.find(wrong), std::string::npos) << err;
  }
}

// The machine of a full disk keeps its last state: the commit that did not
// fit changed nothing, and nothing of it is left.
TEST(FullDisk, AStateThatDoesNotFitLeavesTheLastOneWhole) {
  if (!may_mount())
    GTEST_SKIP() << "a full disk is a small tmpfs mounted for the test, which takes root allowed to mount";
  TempDir t;
  write_file(
      t / "run.sh",
      std::string(kFill) +
          programs(small_disk("d", "3m") +
                   "@PC@ --machine=d/m set gc.13=5A && fill d/filler 0 && @PC@ --machine=d/m set memory=2 gc.13=00; "
                   "@PC@ --machine=d/m status > status.txt; ls d/m > files.txt"));
  ASSERT_EQ(std::system(("cd " + shell_quote(t.path().string()) + " && unshare -m sh run.sh >/dev/null 2>&1").c_str()),
            0);
  EXPECT_NE(read_file(t / "status.txt").find("Refresh      GC 13h = 5Ah"), std::string::npos)
      << read_file(t / "status.txt");
  EXPECT_NE(read_file(t / "status.txt").find("memory=3 (2048 KB)"), std::string::npos);
  EXPECT_EQ(read_file(t / "files.txt"), "c\nlock\nmachine.txt\nvram.0001.bin\n");
}

}  // namespace
}  // namespace host
