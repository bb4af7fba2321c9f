// A machine directory or state file that cannot be used: the run stops with
// status 65 and says why, in the system's words; only a state file that does
// not exist means a new machine. Nothing is written over what is there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/machine/machine_dir.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct BadCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // spoils t/m, a machine with one commit
  std::string message;                       // in the message after "vtu: " and "vtu-pc: "
  bool as_user = false;                      // permissions: run without root's capabilities (root may read anything)
  bool writers_only = false;                 // a reader reads on (vtu-pc set stands for vtu-pc's side)
};

std::string memory_of(const TempDir& t) { return current_vram_file(MachineDir{t / "m"}).filename().string(); }

// A machine spoiled in each way a user's files can be.
std::vector<BadCase> bad_cases() {
  // clang-format off
  return {
      {"machine.txt a FIFO", [](const TempDir& t) { fs::remove(t / "m/machine.txt"); ::mkfifo((t / "m/machine.txt").c_str(), 0644); },
       "m/machine.txt: cannot read it: it is a FIFO, not a regular file"},
      {"machine.txt a directory", [](const TempDir& t) { fs::remove(t / "m/machine.txt"); fs::create_directory(t / "m/machine.txt"); },
       "m/machine.txt: cannot read it: it is a directory, not a regular file"},
      {"machine.txt a device", [](const TempDir& t) { fs::remove(t / "m/machine.txt"); fs::create_symlink("/dev/null", t / "m/machine.txt"); },
       "m/machine.txt: cannot read it: it is a character device, not a regular file"},
      {"machine.txt a link loop", [](const TempDir& t) { fs::remove(t / "m/machine.txt"); fs::create_symlink("machine.txt", t / "m/machine.txt"); },
       "m/machine.txt: cannot read it: Too many levels of symbolic links"},
      {"machine.txt a dangling link", [](const TempDir& t) { fs::remove(t / "m/machine.txt"); fs::create_symlink("gone.txt", t / "m/machine.txt"); },
       "m/machine.txt: cannot read it: it is a symbolic link to a file that does not exist"},
      {"the video memory file a FIFO", [](const TempDir& t) { const fs::path v = t / "m" / memory_of(t); fs::remove(v); ::mkfifo(v.c_str(), 0644); },
       "m/vram.0001.bin: cannot read it: it is a FIFO, not a regular file"},
      {"the video memory file missing", [](const TempDir& t) { fs::remove(t / "m" / memory_of(t)); },
       "m/vram.0001.bin: cannot read it: No such file or directory (m/machine.txt names it)"},
      {"machine.txt names a file outside", [](const TempDir& t) {
         std::string text = read_file(t / "m/machine.txt");
         text.replace(text.find("vram=vram.0001.bin"), 18, "vram=../vram.0001.bin");
         write_file(t / "m/machine.txt", text);
       },
       "bad value \"../vram.0001.bin\" for vram: expected a file name vram.N.bin"},
      {"the machine a regular file", [](const TempDir& t) { fs::remove_all(t / "m"); write_file(t / "m", "notes\n"); },
       "m is not a directory"},
      {"drive C: a regular file", [](const TempDir& t) { fs::remove_all(t / "m/c"); write_file(t / "m/c", "notes\n"); },
       "m/c (drive C:) is not a directory", false, true},
      {"machine.txt unreadable", [](const TempDir& t) { ::chmod((t / "m/machine.txt").c_str(), 0); },
       "m/machine.txt: cannot read it: Permission denied", true},
      {"the machine not to be entered", [](const TempDir& t) { ::chmod((t / "m").c_str(), 0); },
       "cannot enter m: Permission denied", true},
      {"the machine read-only", [](const TempDir& t) { ::chmod((t / "m").c_str(), 0555); },
       "cannot write in m: Permission denied", true, true},
  };
  // clang-format on
}

// Root passes every permission check through its capabilities: the runs of
// a permissions case go as root without them, so the owner's mode bits hold
// as for any user, wherever the build tree is (a home of mode 0700 included,
// which another user could not enter to start the executables). The words
// that start a command so, none when not root, or nullopt when root cannot
// give the capabilities up here.
std::optional<std::string> as_unprivileged_user() {
  if (::geteuid() != 0) return "";
  const std::string drop = "setpriv --bounding-set=-dac_override,-dac_read_search ";
  if (std::system((drop + "true >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  return drop;
}

// Every path under t/m, one a line.
std::string listing(const TempDir& t) {
  std::string l;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(t / "m", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    l += it->path().string() + "\n";
  return l;
}

TEST(StateFileErrors, EachCauseStopsWithStatus65AndItsReason) {
  for (const BadCase& c : bad_cases()) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_EQ(testing::run(t, "vtu-pc", "--machine=m set gc.13=5A").status, 0);
    const std::optional<std::string> shell = c.as_user ? as_unprivileged_user() : std::optional<std::string>("");
    if (!shell) {
      std::printf("skipped \"%s\": root cannot drop CAP_DAC_OVERRIDE here (setpriv failed)\n", c.name);
      continue;
    }
    c.make(t);
    const std::string before = listing(t);
    for (const char* program : {"vtu", "vtu-pc"}) {
      const std::string args = std::string(program) == "vtu" ? "--machine=m --display=none M5"
                               : c.writers_only              ? "--machine=m set id=C0"
                                                             : "--machine=m status";
      const testing::Result r = testing::run(t, program, args, *shell);
      EXPECT_EQ(r.status, 65) << program << ": " << r.err;
      EXPECT_EQ(r.err.rfind(std::string(program) + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "") << program;
    }
    EXPECT_EQ(listing(t), before) << "something was written";
    ::chmod((t / "m").c_str(), 0755);
  }
}

}  // namespace
}  // namespace host
