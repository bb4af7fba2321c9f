// What the host says around the program, as a new user meets it: one table
// of command lines, each run on a machine prepared for it, with all of its
// standard error, its standard output (the program's bytes, unchanged) and
// the state it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/test_run.h"
#include "test_support/program_texts.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Runs `command` (a shell command line) in `t` with standard error on a
// terminal of its own (a pseudo-terminal nobody else uses), standard input
// from /dev/null and standard output in a file.
Result run_with_terminal_stderr(const TempDir& t, const std::string& command) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {-1, "", "no pseudo-terminal"};
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const std::string out = (t / "out.txt").string();
  const pid_t pid = spawn({"/bin/sh", "-c", "cd " + shell_quote(t.path().string()) + " && exec " + command}, {},
                          {.path = out}, {.fd = slave}, master);
  ::close(slave);
  std::string err;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      err.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the run has ended and closed the terminal
    }
  }
  ::close(master);
  const int raw = wait_for(pid);
  // The terminal turns each line end into CR LF.
  std::string lines;
  for (char c : err)
    if (c != '\r') lines += c;
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), lines};
}

std::string replaced(std::string s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

struct Case {
  std::string name;
  std::vector<std::string> setup;  // "vtu ...", "vtu-pc ...", or "file NAME=TEXT", run first
  std::string command;             // "vtu ..." or "vtu-pc ...", run in the temporary folder
  bool terminal;                   // standard error is a terminal
  int status;
  std::string err;                 // all of it; {t} is the folder the commands run in
  std::string out;                 // all of it, or (ending in "...") its beginning
  std::vector<std::string> after;  // "status: TEXT" (vtu-pc status shows it), "file: PATH", "no file: PATH",
                                   // "bytes: PATH=TEXT"
};

const std::string kBanner = test_support::kBanner;
const std::string kM5 = kBanner + "Monitor Type (5) VESA compatible\n";
const std::string kError = "  Parameter error !!!\n";
const std::string kFromVesa =
    "vtu: the parameter error set Monitor Type 3 (Multi_Scan); it was 5 (VESA): vtu --machine=m M5 restores it\n";

// Every vtu run takes --display=none, the virtual clock and the program's
// bytes as they are (so standard output can be compared byte for byte).
const char* const kVtu = "vtu --display=none --clock=virtual --dos-output --keys= ";

std::vector<Case> cases() {
  const std::string vtu = kVtu;
  // clang-format off
  return {
      // A writer that makes the machine says so, once.
      {"a new machine", {}, vtu + "--machine=m M5", false, 0,
       "vtu: new machine in {t}/m (drive C: is {t}/m/c)\n", kM5, {"status: Monitor Type 5 VESA (GC 12h = 53h)"}},
      {"the same machine again", {"vtu M5"}, vtu + "--machine=m M3", false, 0, "",
       kBanner + "Monitor Type (3) Multi_Scan compatible\n", {"status: Monitor Type 3 Multi_Scan"}},
      {"vtu-pc set makes one", {}, "vtu-pc --machine=m set monitor=VGA", false, 0,
       "vtu-pc: new machine in {t}/m (drive C: is {t}/m/c)\n", "", {"status: monitor=VGA"}},
      // Readers never make one.
      {"status of a mistyped machine", {"vtu M5"}, "vtu-pc --machine=typo status", false, 66,
       "vtu-pc: no machine at typo\n", "", {"no file: typo", "status: Monitor Type 5 VESA"}},
      {"a screenshot of none", {}, "vtu-pc --machine=typo screenshot s.png", false, 66,
       "vtu-pc: no machine at typo\n", "", {"no file: typo", "no file: s.png"}},
      {"advice on none", {}, "vtu-pc --machine=typo advise", false, 66, "vtu-pc: no machine at typo\n", "",
       {"no file: typo"}},
      {"a report of no folder", {}, "vtu-pc report typo", false, 66, "vtu-pc: typo: not a snapshot folder\n", "",
       {"no file: typo"}},
      // The host's help and version, as -h and -V: the Monitor Type stays.
      {"-h", {"vtu M5"}, vtu + "--machine=m -h", false, 0, "", "usage: vtu [HOST OPTIONS] [--] [PROGRAM WORDS...]\n...",
       {"status: Monitor Type 5 VESA"}},
      {"-V", {"vtu M5"}, vtu + "--machine=m -V", false, 0, "", "vtu (vtu) 1.22\n...", {"status: Monitor Type 5 VESA"}},
      {"/? stays the program's", {"vtu M5"}, vtu + "--machine=m /?", false, 0, "",
       test_support::usage_in_manual(), {"status: Monitor Type 5 VESA"}},
      // A parameter error that changed the Monitor Type: what it was and
      // how to put it back, and what was likely meant.
      {"help", {"vtu M5"}, vtu + "--machine=m help", false, 2,
       kFromVesa + "vtu: did you mean \"vtu --help\" (this command's help) or \"vtu /?\" (the program's words)?\n",
       kError, {"status: Monitor Type 3 Multi_Scan"}},
      {"M12", {"vtu M5"}, vtu + "--machine=m M12", false, 2,
       kFromVesa + "vtu: the Monitor Types are M1 to M7 (M7,x1,x2,x3,x4 for Advanced with its refresh choices)\n",
       kError, {"status: Monitor Type 3 Multi_Scan"}},
      {"-machine=x", {"vtu M5"}, vtu + "--machine=m -machine=x M5", false, 2,
       kFromVesa + "vtu: did you mean \"--machine=x\"?\n", kError, {"status: Monitor Type 3 Multi_Scan", "no file: x"}},
      {"a short Advanced list", {"vtu M5"}, vtu + "--machine=m M7,1,2,2", false, 2,
       "vtu: the parameter error set Monitor Type 7 (Advanced); it was 5 (VESA): vtu --machine=m M5 restores it\n"
       "vtu: the Advanced list is M7,x1,x2,x3,x4 with x1 0-1, x2 0-2, x3 0-2 and x4 0-1, as M7,1,2,2,1; so GC 13h "
       "was kept\n",
       kBanner + "Monitor Type (7) Advanced\n" + kError,
       {"status: Monitor Type 7 Advanced (GC 12h = 73h)", "status: GC 13h = 02h"}},
      {"from Advanced", {"vtu M7,1,2,2,1"}, vtu + "--machine=m nonsense", false, 2,
       "vtu: the parameter error set Monitor Type 3 (Multi_Scan); it was 7 (Advanced): vtu --machine=m M7,1,2,2,1 "
       "restores it\n",
       kError, {"status: Monitor Type 3 Multi_Scan", "status: GC 13h = 5Ah"}},
      {"nothing to change", {"vtu M3"}, vtu + "--machine=m nonsense", false, 2,
       "vtu: the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; \"vtu /?\" lists the "
       "words\n",
       kError, {"status: Monitor Type 3 Multi_Scan"}},
      {"a host option after the program's words", {"vtu M5"}, vtu + "--machine=m M3 --snapshots=d", false, 0,
       "vtu: host options go before the program's words: \"vtu --display=none --clock=virtual --dos-output --keys= "
       "--machine=m --snapshots=d M3\"\n",
       kBanner + "Monitor Type (3) Multi_Scan compatible\n", {"status: Monitor Type 3 Multi_Scan", "no file: d"}},
      // "--machine M5": the program's word became the machine's folder.
      {"--machine M5", {}, vtu + "--machine M5", false, 6,
       "vtu: new machine in {t}/M5 (drive C: is {t}/M5/c)\n"
       "vtu: --machine took \"M5\" for its directory, so it made a machine called \"M5\"; did you mean \"vtu "
       "--display=none --clock=virtual --dos-output --keys= M5\"?\n"
       "vtu: the key script is used up while the program waits for a key\n",
       "", {"file: M5/machine.txt"}},
      // To a terminal, the run ends with what it changed.
      {"a type written", {"vtu M3"}, vtu + "--machine=m M5", true, 0,
       "vtu: Monitor Type 5 (VESA), was 3 (Multi_Scan); GC 13h 02h, was 00h; AUTOEXEC.BAT not changed\n", kM5,
       {"status: Monitor Type 5 VESA"}},
      {"a type written again", {"vtu M5"}, vtu + "--machine=m M5", true, 0,
       "vtu: Monitor Type 5 (VESA) and GC 13h 02h unchanged; AUTOEXEC.BAT not changed\n", kM5, {}},
      {"a mode set", {"vtu M3"}, vtu + "--machine=m Mode12", true, 0,
       "vtu: mode 12h set (640x480); Monitor Type 3 (Multi_Scan) and GC 13h 00h unchanged; AUTOEXEC.BAT not "
       "changed\n",
       "", {"status: Mode         12h"}},
      {"a mode that does not exist", {"vtu M3"}, vtu + "--machine=m mode1000", true, 0,
       "vtu: mode 100h does not exist, so the screen stayed as it was; Monitor Type 3 (Multi_Scan) and GC 13h 00h "
       "unchanged; AUTOEXEC.BAT not changed\n",
       "", {"status: Mode         03h"}},
      {"the menus: VESA, Esc, y", {"vtu M3"},
       "vtu --display=none --dos-output --machine=m '--keys=ENTER DOWN DOWN ENTER ESC y'", true, 0,
       "vtu: Monitor Type 5 (VESA), was 3 (Multi_Scan); GC 13h 02h, was 00h; AUTOEXEC.BAT updated\n", "...",
       {"status: Monitor Type 5 VESA"}},
      {"the menus left as they were", {"vtu M3"}, "vtu --display=none --dos-output --machine=m '--keys=ESC n'", true,
       0, "vtu: Monitor Type 3 (Multi_Scan) and GC 13h 00h unchanged; AUTOEXEC.BAT not changed\n", "...", {}},
      {"a parameter error to a terminal", {"vtu M5"}, vtu + "--machine=m xyz", true, 2,
       kFromVesa + "vtu: Monitor Type 3 (Multi_Scan), was 5 (VESA); GC 13h 02h unchanged; AUTOEXEC.BAT not changed\n",
       kError, {}},
      // --modes: the modes the log keyword tests, without a vtu.log.
      {"--modes in place of vtu.log", {"file vtu.log=105,\r\n", "vtu M5"},
       vtu + "--machine=m --snapshots=d --modes=12h,101h M5 log 0", false, 0,
       "vtu: 2 snapshots in d/, all in range: d/index.html\n", kM5,
       {"file: d/0001-mode-12h.png", "file: d/0002-mode-101h.png", "no file: d/0003-mode-105h.png",
        "bytes: vtu.log=105,\r\n"}},
      {"--modes with no vtu.log", {"vtu M5"}, vtu + "--machine=m --modes=12h M5 log 0", false, 0, "", kM5,
       {"no file: vtu.log"}},
      {"--modes without log", {"vtu M5"}, vtu + "--machine=m --modes=12h M5", false, 0,
       "vtu: --modes was not used: the log keyword tests its modes (vtu --display=none --clock=virtual --dos-output "
       "--keys= --machine=m --modes=12h M5 log)\n",
       kM5, {}},
      // The snapshots lead to the failures and the page.
      {"snapshots out of range", {"vtu-pc set monitor=VGA"}, vtu + "--machine=m --snapshots=d M5 autotest 0", false,
       0, "vtu: 33 snapshots in d/, 11 out of range: d/index.html\n", kM5, {"file: d/index.html"}},
  };
  // clang-format on
}

TEST(HostNotes, WhatTheHostSaysAroundTheProgram) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string folder = fs::canonical(t.path()).string();
    for (const std::string& step : c.setup) {
      if (step.starts_with("file ")) {
        const size_t eq = step.find('=');
        write_file(t / step.substr(5, eq - 5), step.substr(eq + 1));
        continue;
      }
      const std::string program = step.substr(0, step.find(' '));
      const std::string args = step.substr(program.size() + 1);
      ASSERT_LT(
          run(t, program, std::string("--machine=m ") + (program == "vtu" ? "--display=none " : "") + args).status, 64)
          << step;
    }
    const std::string program = c.command.substr(0, c.command.find(' '));
    const std::string args = c.command.substr(program.size() + 1);
    const Result r = c.terminal
                         ? run_with_terminal_stderr(t, "env -u DISPLAY -u WAYLAND_DISPLAY -u VTU_DISPLAY " +
                                                           shell_quote(std::string(VTU_BINARY_DIR) + "/" + program) +
                                                           " " + args + " </dev/null")
                         : run(t, program, args);
    EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.err;
    EXPECT_EQ(r.err, replaced(c.err, "{t}", folder)) << c.command;
    if (c.out.ends_with("..."))
      EXPECT_TRUE(r.out.starts_with(c.out.substr(0, c.out.size() - 3))) << c.command << "\n" << r.out;
    else
      EXPECT_EQ(r.out, c.out) << c.command;
    for (const std::string& check : c.after) {
      if (check.starts_with("status: ")) {
        const Result s = run(t, "vtu-pc", "--machine=m status");
        EXPECT_NE(s.out.find(check.substr(8)), std::string::npos) << check << "\n" << s.out << s.err;
      } else if (check.starts_with("file: ")) {
        EXPECT_TRUE(fs::exists(t / check.substr(6))) << check;
      } else if (check.starts_with("no file: ")) {
        EXPECT_FALSE(fs::exists(t / check.substr(9))) << check;
      } else if (check.starts_with("bytes: ")) {
        const size_t eq = check.find('=');
        EXPECT_EQ(read_file(t / check.substr(7, eq - 7)), check.substr(eq + 1)) << check;
      } else {
        ADD_FAILURE() << "no such check: " << check;
      }
    }
  }
}

}  // namespace
}  // namespace host
