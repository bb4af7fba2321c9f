// Both executables end to end, run as a user runs them, on one machine directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "host/cli/app.h"
#include "host/machine/machine_dir.h"
#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

using namespace testing;

// Three separate processes share the directory given by machine_arg, so what the later ones see
// can only have come from the files the first run saved.
TEST(VtuEndToEnd, MonitorTypeWrittenByOneRunIsThereForTheNext) {
  TempDir t;
  Result r = run(t, "vtu", machine_arg(t) + " --display=none M7,1,2,2,1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Monitor Type (7) Advanced\n"), std::string::npos) << r.out;
  r = run(t, "vtu-pc", machine_arg(t) + " status --json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"13\":\"5A\""), std::string::npos) << r.out;
  // M7 without a list keeps the refresh choices the controller holds.
  r = run(t, "vtu", machine_arg(t) + " --display=none M7");
  ASSERT_EQ(r.status, 0) << r.err;
  // The same value as before the plain M7: a reset to some default would show here.
  r = run(t, "vtu-pc", machine_arg(t) + " status --json");
  EXPECT_NE(r.out.find("\"13\":\"5A\""), std::string::npos) << r.out;
}

// The good options are tried first, then the bad ones. Help and version return from read_request
// before a machine is held, and so do the errors, each with EX_USAGE and the offending word in its
// message.
TEST(VtuEndToEnd, HostOptionsAndTheirErrors) {
  TempDir t;
  Result r = run(t, "vtu", "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("vtu (vtu) 1.22\nCopyright (C) ")) << r.out;
  EXPECT_NE(r.out.find("\nLicense MIT"), std::string::npos) << r.out;
  // A shortened long option is taken for the full one.
  r = run(t, "vtu", "--vers");
  EXPECT_TRUE(r.out.starts_with("vtu (vtu) 1.22\n")) << r.out;
  r = run(t, "vtu", "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--machine=DIR"), std::string::npos);
  // A few examples, and the program's own words with a line each.
  EXPECT_NE(r.out.find("\nExamples:\n  vtu "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  vtu --modes=12h,101h M5 log pause\n"), std::string::npos) << r.out;
  // The line break and two spaces before the word and the two after it pin it to the first column
  // of the list, so "log" inside an example or a description does not count.
  for (const char* word :
       {"Mn", "M7,x1,x2,x3,x4", "ModeXXX", "autotest", "chartest", "log", "delay", "pause", "/?", "/na"})
    EXPECT_NE(r.out.find(std::string("\n  ") + word + "  "), std::string::npos) << word;
  // -h must give the very text of --help, also when another host option comes before it.
  for (const std::string& line : {std::string("-h"), std::string("--display=none -h")})
    EXPECT_EQ(run(t, "vtu", line).out, r.out) << line;
  EXPECT_TRUE(run(t, "vtu", "-V").out.starts_with("vtu (vtu) 1.22\n"));
  r = run(t, "vtu", machine_arg(t) + " --display=sideways M3");
  EXPECT_EQ(r.status, EX_USAGE);
  EXPECT_NE(r.err.find("sideways"), std::string::npos) << r.err;
  // read_request fails before hold_machine, which is what would create the directory.
  EXPECT_FALSE(std::filesystem::exists(t / "m")) << "nothing runs after a bad host option";
  // The key script is parsed whole before the run, so a bad key name is a usage error and not a
  // failure halfway through.
  r = run(t, "vtu", machine_arg(t) + " --keys=NOSUCHKEY M3");
  EXPECT_EQ(r.status, EX_USAGE);
  EXPECT_NE(r.err.find("NOSUCHKEY"), std::string::npos) << r.err;
  r = run(t, "vtu", "--machine");
  EXPECT_EQ(r.status, EX_USAGE);
  // Compared as a whole: a missing value gives this one line and nothing else.
  EXPECT_EQ(r.err, "vtu: option '--machine' requires a value\n");
}

TEST(VtuEndToEnd, AUsedUpKeyScriptIsReported) {
  TempDir t;
  // An empty --keys= still counts as a given script, so the keys do not fall back to standard
  // input and the first wait for a key finds none. The snapshot is there all the same, because the
  // wait hook writes it before the key is asked for.
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --keys= --snapshots=shots");
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("vtu: the key script is used up while the program waits for a key\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vtu: 1 snapshot in shots/, all in range: shots/index.html\n"), std::string::npos) << r.err;
}

TEST(VtuEndToEnd, ADamagedStateFileStopsTheRun) {
  TempDir t;
  // A good run first, so that there is a valid state file to damage.
  ASSERT_EQ(run(t, "vtu", machine_arg(t) + " --display=none M3").status, 0);
  std::string text = read_file(t / "m/machine.txt");
  // The saved file already has a gc.12 line; a second one is refused, whatever its value, instead
  // of the later one winning.
  text += "gc.12=33\n";
  write_file(t / "m/machine.txt", text);
  Result r = run(t, "vtu", machine_arg(t) + " --display=none M5");
  // load_machine fails inside hold_machine, before the outputs are opened or the program starts.
  EXPECT_EQ(r.status, EX_DATAERR);
  EXPECT_NE(r.err.find("machine.txt: line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("gc.12 is given twice"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "the program did not run";
}

TEST(VtuEndToEnd, ProgramOutputReachesAFileWhole) {
  TempDir t;
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --dos-output M5");
  ASSERT_EQ(r.status, 0) << r.err;
  // With --dos-output the text passes untranslated, so the program's "\n\r" is still there in a
  // file.
  EXPECT_TRUE(r.out.ends_with("\n\rMonitor Type (5) VESA compatible\n")) << r.out;
  // The first run in a fresh directory also reports the new machine; that line is taken out before
  // the comparison.
  EXPECT_EQ(without_new_machine_line(r.err), "");
  r = run(t, "vtu", machine_arg(t) + " --display=none a b c d");
  // The program's own exit status and message come through unchanged; four unknown words are no
  // error of the host options.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "  Parameter error !!!\n");
  // After "--" the words are the program's, so its own usage text is expected and not the host's
  // help.
  r = run(t, "vtu", machine_arg(t) + " --display=none -- /?");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: VTU"), std::string::npos) << r.out;
}

TEST(VtuEndToEnd, TheTraceFileHoldsThePortAccesses) {
  TempDir t;
  // The relative trace path is resolved in the directory of the run, which is where the test reads
  // it.
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --trace=trace.txt M1");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = read_file(t / "trace.txt");
  // Port writes and the program's text go into the same trace. A failure shows only the first 400
  // characters of it.
  EXPECT_NE(trace.find("out8 03CE FF\n"), std::string::npos) << trace.substr(0, 400);
  EXPECT_NE(trace.find("stdout \""), std::string::npos) << trace.substr(0, 400);
}

TEST(VtuEndToEnd, SnapshotsOfGraphicsScreensAtTheirOwnResolution) {
  TempDir t;
  // The log keyword takes its modes from this file in the current directory, as hexadecimal
  // numbers: "12" gives the picture for 12h.
  write_file(t / "vtu.log", "12,101,105,");
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --clock=virtual --snapshots=shots M6 log 0");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vtu: 3 snapshots in shots/, all in range: shots/index.html\n"), std::string::npos) << r.err;
  struct Shot {
    const char* file;
    unsigned width, height;
    const char* mode;
  };
  // The file numbers follow the order of the list in vtu.log, not the size of the mode.
  for (const Shot& s : {Shot{"0001-mode-12h.png", 640, 480, "12h"}, Shot{"0002-mode-101h.png", 640, 480, "101h"},
                        Shot{"0003-mode-105h.png", 1024, 768, "105h"}}) {
    testing::Decoded d = decode(read_file(t / "shots" / s.file));
    ASSERT_TRUE(d.ok) << s.file;
    EXPECT_EQ(d.width, s.width) << s.file;
    EXPECT_EQ(d.height, s.height) << s.file;
    EXPECT_EQ(d.mode_text, s.mode) << s.file;
    EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_PALETTE) << s.file;
    // 640 by 480 and 1024 by 768 are both 4:3, so the horizontal and vertical densities must be
    // equal.
    EXPECT_EQ(d.ppu_x, d.ppu_y) << s.file << ": square pixels at 4:3";
  }
  // A second run numbers on.
  r = run(t, "vtu", machine_arg(t) + " --display=none --clock=virtual --snapshots=shots M6 log 0");
  ASSERT_EQ(r.status, 0) << r.err;
  // The first run left 0001 to 0003, so the second writes 0004 to 0006, and 105h is again the last
  // of its three.
  EXPECT_TRUE(std::filesystem::exists(t / "shots/0006-mode-105h.png"));
}

// A whole automatic run on 2 MB with Monitor Type 7: one picture for each
// mode the list offers, in list order, each showing a pattern (not a blank
// screen).
TEST(VtuEndToEnd, AutotestLeavesOnePictureForEachOfferedMode) {
  TempDir t;
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --clock=virtual --snapshots=shots M7,1,2,2,1 autotest 0");
  ASSERT_EQ(r.status, 0) << r.err;
  const char* const modes[] = {"00h",  "01h",  "02h",  "03h",  "04h",  "05h",  "06h",  "07h",  "0Dh",  "0Eh",  "0Fh",
                               "10h",  "11h",  "12h",  "13h",  "50h",  "51h",  "52h",  "101h", "102h", "103h", "104h",
                               "105h", "106h", "107h", "110h", "111h", "112h", "113h", "114h", "115h", "116h", "117h"};
  int n = 0;
  for (const char* mode : modes) {
    char name[64];
    // The counter goes up before it is used, so the names run from 0001-mode-00h.png to
    // 0033-mode-117h.png. A mode left out or out of order shifts the numbers, and the next file is
    // not found.
    std::snprintf(name, sizeof name, "%04d-mode-%s.png", ++n, mode);
    testing::Decoded d = decode(read_file(t / "shots" / name));
    ASSERT_TRUE(d.ok) << name;
    EXPECT_EQ(d.mode_text, mode) << name;
    // Distinct colours in the picture; a blank screen has just one.
    std::set<std::tuple<int, int, int>> colours;
    for (const emu::Rgb& c : d.pixels) colours.insert({c.r, c.g, c.b});
    EXPECT_GE(colours.size(), 2u) << name << " shows a blank screen";
  }
  // Counting the directory also catches pictures of modes that are not in the list. The index page
  // in the same directory is no .png and is left out.
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t / "shots")) {
    pictures += entry.path().extension() == ".png";
  }
  EXPECT_EQ(pictures, 33);
  EXPECT_NE(r.err.find("vtu: 33 snapshots in shots/"), std::string::npos) << r.err;
}

// Pictures that do not fit on the disk (here: files may grow to 8 KB) end
// the run with EX_IOERR once it is over, saying how many were written.
TEST(VtuEndToEnd, SnapshotsThatFillTheDiskEndTheRunWithAnIoError) {
  TempDir t;
  const std::string out = (t / "out.txt").string(), err = (t / "err.txt").string();
  // The machine is made first: its own files are larger than the limit.
  Result made = run(t, "vtu", machine_arg(t) + " --display=none M5");
  ASSERT_EQ(made.status, 0) << made.err;
  // The limit is in blocks of 512 bytes, so 16 of them are 8192 bytes. An ignored XFSZ is
  // inherited by vtu: a write past the limit then fails with an error instead of killing the
  // process, which is what lets it report the failure.
  std::string cmd = "cd " + shell_quote(t.path().string()) + " && ulimit -f 16 && trap '' XFSZ && " +
                    shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") + " " + machine_arg(t) +
                    " --display=none --clock=virtual --snapshots=shots M7,1,2,2,1 autotest 0 </dev/null >" +
                    shell_quote(out) + " 2>" + shell_quote(err);
  int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), EX_IOERR) << read_file(err);
  const std::string message = read_file(err);
  EXPECT_NE(message.find(": cannot write ("), std::string::npos) << message;
  size_t after = message.find("; no more snapshots after ");
  ASSERT_NE(after, std::string::npos) << message;
  // 26 is the length of the text searched for above, so atoi starts at the first digit of the
  // count.
  const int written = std::atoi(message.c_str() + after + 26);
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t / "shots"))
    pictures += entry.path().extension() == ".png";
  // The number told must match the files there: a picture cut short by the limit may neither stay
  // behind nor be counted.
  EXPECT_EQ(pictures, written) << message;
  // Without the limit this command writes 33 pictures, so fewer shows that the limit was really
  // met.
  EXPECT_LT(written, 33);
}

TEST(VtuEndToEnd, TextSnapshotsCarryCellsAndAttributes) {
  TempDir t;
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --keys= --snapshots=shots");
  // The empty script ends the run at its first wait for a key, with the text screen already
  // captured.
  ASSERT_EQ(r.status, 6) << r.err;
  const std::string dump = read_file(t / "shots/0001-mode-03h.txt");
  ASSERT_FALSE(dump.empty()) << r.err;
  // 25 rows of characters, an empty line, 25 rows of 160 hex digits.
  std::vector<std::string> lines;
  // Cuts at each line feed and drops what follows the last one, so the count below also shows that
  // the last row is ended by a line feed.
  for (size_t at = 0, nl; (nl = dump.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(dump.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[25], "");
  // 80 cells of two bytes, character and attribute, at two hex digits a byte make 160.
  for (int row = 26; row < 51; ++row) EXPECT_EQ(lines[row].size(), 160u) << row;
  EXPECT_NE(dump.find("MODE TEST"), std::string::npos) << dump;
  testing::Decoded d = decode(read_file(t / "shots/0001-mode-03h.png"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.mode_text, "03h");
}

TEST(VtuEndToEnd, KeysFromAFile) {
  TempDir t;
  // ESC leaves the main menu; without the file's key the run would wait.
  write_file(t / "keys.txt", "ESC\n");
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --keys=@keys.txt /NA");
  EXPECT_EQ(r.status, 0) << r.err;
  // An empty file is a valid script without keys, so the run starts and ends with status 6, unlike
  // the missing file below, which stops it before a machine is held.
  write_file(t / "keys.txt", "");
  r = run(t, "vtu", machine_arg(t) + " --display=none --keys=@keys.txt /NA");
  EXPECT_EQ(r.status, 6) << r.err;
  r = run(t, "vtu", machine_arg(t) + " --display=none --keys=@missing.txt /NA");
  EXPECT_EQ(r.status, EX_NOINPUT);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
}

TEST(VtuEndToEnd, AReaderThatGoesAwayDoesNotLoseTheRun) {
  TempDir t;
  // Standard output is a pipe nobody reads: every write fails with EPIPE.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Closed before the child starts, so that its very first write already has no reader.
  close(fds[0]);
  const std::string vtu = std::string(VTU_BINARY_DIR) + "/vtu";
  const pid_t pid = spawn({vtu, "--machine=" + (t / "m").string(), "--display=none", "M5"}, {}, {.fd = fds[1]},
                          {.path = (t / "err.txt").string()});
  ASSERT_GT(pid, 0);
  // The child has its own copy of the write end; the parent's is of no more use.
  close(fds[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  // A normal exit shows that SIGPIPE did not end the process; the exit status itself is left open.
  EXPECT_TRUE(WIFEXITED(raw)) << "killed by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  // The lost output must not cost the state: the other executable reads the saved machine back.
  Result r = run(t, "vtu-pc", machine_arg(t) + " status --json");
  EXPECT_NE(r.out.find("\"12\":\"53\""), std::string::npos) << r.out;
}

// In a file or a pipe the program's DOS line ends become the host's.
TEST(VtuEndToEnd, PipesAndFilesGetHostText) {
  TempDir t;
  const std::string banner =
      "               Norvane Mode Test Utility V 1.22\n"
      "                (C) Copyright Norvane Corporation. All rights reserved.\n";
  // Here the option values are words of their own, not joined with "=", and must be taken just the
  // same.
  Result r = run(t, "vtu", shell_quote("--machine") + " " + shell_quote((t / "m").string()) + " --display none M5");
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole output is compared, so a doubled or missing line break between banner and message
  // fails too.
  EXPECT_EQ(r.out, banner + "Monitor Type (5) VESA compatible\n");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // As a user counts lines through a real pipe.
  const std::string cmd = "cd " + shell_quote(t.path().string()) + " && " +
                          shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") + " " + machine_arg(t) +
                          " --display=none M5 </dev/null | grep -c '^Monitor' >count.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file(t / "count.txt"), "1\n");
  // The help text has its DOS line ends too, and no final one.
  r = run(t, "vtu", machine_arg(t) + " --display=none -- /?");
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Usage: VTU"), std::string::npos) << r.out;
}

TEST(VtuEndToEnd, AMissingVtuLogEndsWithItsOwnStatus) {
  TempDir t;
  // No vtu.log was written in this directory, so the log keyword has nothing to open.
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --clock=virtual M6 log 0");
  EXPECT_EQ(r.status, 5) << r.err;
  // The program's message is 20 characters long and has to be the very end of the output, with no
  // line break after it.
  EXPECT_EQ(r.out.substr(r.out.size() - 20), "open vtu.log error!!");
  // The message is built from the process's current directory, which has symbolic links resolved;
  // canonical does the same for a temporary directory reached through one.
  const std::string where = std::filesystem::canonical(t.path()).string() + "/vtu.log";
  EXPECT_EQ(without_new_machine_line(r.err), "vtu: " + where + ": cannot be read, so the log keyword tested no mode\n");
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Without a terminal, --display=terminal says why once and ends with 69,
// whatever TERM says (a dumb one has its screens as lines of text).
TEST(VtuEndToEnd, NoTerminalDisplaySaysWhyOnce) {
  struct Case {
    const char* env;
    const char* err;
  };
  // The same error for each TERM: the missing terminal is what gets reported, also when TERM is
  // dumb or empty.
  const Case cases[] = {
      {"TERM=xterm", "vtu: no terminal display: /dev/tty: No such device or address\n"},
      {"TERM=dumb", "vtu: no terminal display: /dev/tty: No such device or address\n"},
      {"TERM=", "vtu: no terminal display: /dev/tty: No such device or address\n"},
  };
  for (const Case& c : cases) {
    TempDir t;
    const std::string err = (t / "err.txt").string();
    // setsid: a session without a controlling terminal, so /dev/tty is none.
    const std::string cmd = "cd " + shell_quote(t.path().string()) + " && " + c.env + " setsid -w " +
                            shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") + " " + machine_arg(t) +
                            " --display=terminal M5 </dev/null >/dev/null 2>" + shell_quote(err);
    const int raw = std::system(cmd.c_str());
    // 69 is EX_UNAVAILABLE. A death by signal gives -1, so it cannot pass for an exit status.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 69) << c.env;
    // Equality and not a search, so a second copy of the message would fail.
    EXPECT_EQ(without_new_machine_line(read_file(err)), c.err) << c.env;
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Every file a run creates has the permissions the user's umask allows.
TEST(VtuEndToEnd, TheFilesOfAMachineFollowTheUmask) {
  test_support::TempDir t;
  // The umask is set in the shell that std::system starts, so the test process and the other tests
  // keep their own.
  const std::string cmd = "cd " + shell_quote(t.path().string()) + " && umask 027 && " +
                          shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") +
                          " --machine=m --display=none --keys= Mode12 </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The name of the video memory file is asked for, not written out, because it depends on the
  // machine's current state.
  for (const std::string& name : std::vector<std::string>{"machine.txt", "lock", "c/AUTOEXEC.BAT",
                                                          current_vram_file(MachineDir{t / "m"}).filename().string()}) {
    struct stat st;
    ASSERT_EQ(::stat((t / "m" / name).c_str(), &st), 0) << name;
    // The mask drops the file type bits. A file created with 0666 under umask 027 gets 0640; one
    // made private at 0600 and left so would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
}

}  // namespace
}  // namespace host
