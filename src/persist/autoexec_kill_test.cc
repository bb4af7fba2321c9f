// The update killed at each of its file operations: a child process runs it
// and dies (SIGKILL) just before operation N; the parent then looks at the
// drive. However the process ends, C:\AUTOEXEC.BAT holds every user line,
// and the next update puts things right.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "base/text.h"
#include "chip/monitor_type.h"
#include "emu/dos.h"
#include "emu/machine.h"
#include "harness/testing/test_pc.h"
#include "persist/autoexec.h"
#include "persist/test_support.h"

namespace {

const std::string kProgram = "C:\\VTU\\VTU.EXE";
const std::string kUser =
    "@ECHO OFF\r\n"
    "PROMPT $P$G\r\n"
    "SET LONG=" +
    std::string(600, 'q') +
    "\r\n"
    "PATH C:\\DOS;C:\\VTU\r\n"
    "ECHO last";

struct Outcome {
  bool killed = false;
  std::string op;  // the operation it died before
};

// Runs the update in a child that kills itself before file operation `n`
// (counted from 1). The child runs no assertions; it reports the operation
// through a pipe and dies, or exits 0 when the update ended first.
Outcome update_killed_at(harness::TestPc& pc, int n, int16_t type_index) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    emu::bind(&pc.machine());
    vtu::create_advanced_refresh();
    *vtu::advanced_refresh = {1, 2, 2, 1};
    int count = 0;
    pc.machine().dos().fail_if = [&count, n, fd = fds[1]](std::string_view op) {
      if (++count == n) {
        std::string line(op);
        (void)!::write(fd, line.data(), line.size());
        ::raise(SIGKILL);
      }
      return false;
    };
    vtu::update_autoexec(type_index, kProgram.c_str());
    ::_exit(0);
  }
  ::close(fds[1]);
  Outcome out;
  char buf[512];
  for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) out.op.append(buf, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (!out.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) out.op = "(child ended otherwise)";
  return out;
}

bool has_file(const harness::TestPc& pc, const std::string& name) {
  return std::filesystem::exists(pc.drive_c() / name);
}

TEST(AutoexecKillTest, AKillAtAnyFileOperationLosesNoUserLine) {
  VTU_SKIP_IN_BROWSER_BUILD("the update is killed in a child process, and there is no fork");
  struct Case {
    const char* name;
    std::string before;  // AUTOEXEC.BAT; "" with `absent` = none
    bool absent;
    std::string leftovers;  // what an earlier killed update left in its three files
  };
  const Case cases[] = {
      {"an old program line is replaced", kProgram + " M3\r\n" + kUser, false, ""},
      {"a stale backup and files an earlier kill left", kUser, false, "STALE\r\n"},
      {"no AUTOEXEC.BAT", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = kProgram + " M7,1,2,2,1\r\n" + (c.absent ? "" : kUser);
    int n = 1;
    for (;; ++n) {
      harness::TestPc pc;
      std::filesystem::remove(pc.drive_c() / "AUTOEXEC.BAT");
      if (!c.absent) pc.write_c("AUTOEXEC.BAT", c.before);
      if (!c.leftovers.empty()) {
        for (const char* f : {"AUTOEXEC.VTU", "AUTOEXEC.TMP", "AUTOEXEC.NEW"}) pc.write_c(f, c.leftovers);
      }
      Outcome o = update_killed_at(pc, n, 6);
      ASSERT_NE(o.op, "(child ended otherwise)") << "n=" << n;
      const std::string at = "killed before operation " + std::to_string(n) + " (" + o.op + ")";
      const bool failed_before = ::testing::Test::HasFailure();
      if (o.killed) {
        if (c.absent) {
          EXPECT_TRUE(!has_file(pc, "AUTOEXEC.BAT") || pc.read_c("AUTOEXEC.BAT") == after) << at;
        } else {
          const std::string now = pc.read_c("AUTOEXEC.BAT");
          EXPECT_TRUE(now == c.before || now == after) << at << "\n" << now;
        }
      } else {
        EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), after) << "the update ran to its end";
      }

      // The next update, left to finish, makes the file it should.
      emu::bind(&pc.machine());
      vtu::create_advanced_refresh();
      *vtu::advanced_refresh = {1, 2, 2, 1};
      std::string out;
      pc.machine().on_stdout = [&out](std::string_view s) { out.append(s); };
      vtu::update_autoexec(6, kProgram.c_str());
      pc.machine().on_stdout = nullptr;
      emu::bind(nullptr);
      EXPECT_EQ(out, "") << at;
      EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), after) << at;
      std::set<std::string> left = vtu::testing::dos_names(pc.drive_c());
      EXPECT_EQ(left.count("AUTOEXEC.TMP") + left.count("AUTOEXEC.NEW"), 0u) << at;
      // One failing kill point is enough to show; the next case still runs.
      if (!o.killed || (!failed_before && ::testing::Test::HasFailure())) break;
    }
    EXPECT_GT(n, 10) << "the update has that many file operations at least";
  }
}

}  // namespace
