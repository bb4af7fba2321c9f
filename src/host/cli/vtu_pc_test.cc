// vtu-pc in-process on a machine directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "host/cli/app.h"
#include "host/machine/machine_dir.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

using namespace testing;

// Runs one command inside the test process, on the machine directory "m" of the test's temporary
// folder. Two calls with the same TempDir therefore meet the same machine, and what one call kept
// the next one finds on disk.
Result pc(const TempDir& t, std::vector<std::string> args) {
  // The option goes in front of the command word. args is a copy, so the insert leaves the
  // caller's list, such as the loop variable reader, as it was.
  args.insert(args.begin(), "--machine=" + (t / "m").string());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int status = run_vtu_pc(args, out, err);
  return {status, slurp(out), slurp(err)};
}

// A reader never makes a machine: a mistyped --machine is "no machine", and
// nothing appears there. A writer makes one and says so, once.
TEST(VtuPc, ReadersNeverMakeAMachineAndWritersSaySo) {
  TempDir t;
  const std::string dir = (t / "m").string();
  // The screenshot case also names a file to write, so the loop can check that a refused picture
  // leaves no file behind.
  for (const std::vector<std::string>& reader :
       {std::vector<std::string>{"status"}, {"status", "--json"}, {"advise"}, {"screenshot", (t / "s.png").string()}}) {
    Result r = pc(t, reader);
    // The command line itself is well formed, so the status is that of missing input and not
    // EX_USAGE.
    EXPECT_EQ(r.status, EX_NOINPUT) << reader[0];
    EXPECT_EQ(r.err, "vtu-pc: no machine at " + dir + "\n") << reader[0];
    EXPECT_EQ(r.out, "") << reader[0];
    EXPECT_FALSE(std::filesystem::exists(t / "m")) << reader[0];
    EXPECT_FALSE(std::filesystem::exists(t / "s.png")) << reader[0];
  }
  // reset counts as a writer: with no machine there it makes one and succeeds. The notice goes to
  // standard error, so standard output stays free for a command's own text.
  Result r = pc(t, {"reset"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vtu-pc: new machine in " + dir + " (drive C: is " + dir + "/c)\n");
  EXPECT_TRUE(std::filesystem::exists(t / "m/machine.txt"));
  EXPECT_TRUE(std::filesystem::exists(t / "m/c/AUTOEXEC.BAT"));
  r = pc(t, {"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Mode         03h"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Straps       id=C0 memory=3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Monitor Type 0 not set"), std::string::npos) << r.out;
  // A second writer on the same directory finds the machine already made and has nothing to
  // announce.
  r = pc(t, {"set", "gc.13=00"});
  EXPECT_EQ(r.err, "") << "told once";
  // A setting that cannot be read makes no machine either.
  TempDir u;
  // A fresh folder is needed here, since t holds a machine by now. The value is refused before the
  // directory is made, so "m" must not exist afterwards.
  r = pc(u, {"set", "memory=2MB"});
  EXPECT_EQ(r.status, EX_USAGE);
  EXPECT_FALSE(std::filesystem::exists(u / "m"));
}

TEST(VtuPc, SetChangesRegistersAndStrapsThatStatusThenShows) {
  TempDir t;
  // Register and id values are hexadecimal while memory is a decimal code, so memory=2 stands for
  // 1 MB and not for a size of 2.
  Result r = pc(t, {"set", "gc.12=53", "gc.13=5A", "crtc.11=20", "misc=63", "id=88", "memory=2"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = pc(t, {"status", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"13\":\"5A\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"gc\":{\"00\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"crtc\":{\"00\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"11\":\"20\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"misc\":\"63\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"id\":\"88\""), std::string::npos) << r.out;
  // No quotes round the 2: memory is a JSON number, while id and the registers are strings of hex
  // digits.
  EXPECT_NE(r.out.find("\"memory\":2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"mode\":\"03\""), std::string::npos) << r.out;
  r = pc(t, {"status"});
  // The text shows 52h though 53h was set: bit 0 is left out of this line (53h = 0101 0011b, 52h =
  // 0101 0010b). The JSON output still gives the full register, 53h.
  EXPECT_NE(r.out.find("Monitor Type 5 VESA (GC 12h = 52h)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x1 640x480    72 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x2 800x600    72 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x3 1024x768   72 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x4 1280x1024  60 Hz"), std::string::npos) << r.out;
  // The file is looked up through the machine because its name can change: a commit puts changed
  // memory into a numbered vram file and names that one in machine.txt. Its size must follow the
  // new strap, as a state whose memory file has another size is refused when it is read.
  EXPECT_EQ(std::filesystem::file_size(current_vram_file(MachineDir{t / "m"})), installed_vram(2));
}

TEST(VtuPc, ABadSettingChangesNothing) {
  TempDir t;
  // Starts from a value other than the 00 tried below, so that a setting wrongly kept would show
  // in the file.
  ASSERT_EQ(pc(t, {"set", "gc.13=42"}).status, 0);
  const std::string before = read_file(t / "m/machine.txt");
  // In turn: a value that is not hex, an unknown name, a number outside 0-3, another name that set
  // does not take, and a setting without "=".
  for (const char* bad : {"gc.13=XY", "frob=1", "memory=9", "codepage=850", "gc.13"}) {
    // The good setting comes first on purpose. If settings were kept one by one, gc.13 would
    // already be 00 when the bad one is met, and the comparison with the text saved before would
    // fail.
    Result r = pc(t, {"set", "gc.13=00", bad});
    EXPECT_EQ(r.status, EX_USAGE) << bad;
    EXPECT_NE(r.err.find("nothing changed"), std::string::npos) << bad << ": " << r.err;
    EXPECT_EQ(read_file(t / "m/machine.txt"), before) << bad;
  }
}

TEST(VtuPc, ResetKeepsTheStrapsAndClearsTheRest) {
  TempDir t;
  // One register and one strap are set together, so the same reset has to drop gc.12=73 and keep
  // id=88.
  ASSERT_EQ(pc(t, {"set", "gc.12=73", "id=88"}).status, 0);
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  Result r = pc(t, {"status", "--json"});
  EXPECT_NE(r.out.find("\"id\":\"88\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"12\":\"73\""), std::string::npos) << r.out;
}

TEST(VtuPc, ScreenshotWritesAPng) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  Result r = pc(t, {"screenshot", (t / "shot.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // A PNG file begins with the byte 89h and then the letters PNG, so the three characters from
  // offset 1 are compared.
  EXPECT_EQ(read_file(t / "shot.png").substr(1, 3), "PNG");
}

TEST(VtuPc, OptionsAsGetoptLongTakesThem) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  const std::string dir = (t / "m").string();
  struct Case {
    std::vector<std::string> args;
    std::string out_starts;
  };
  // Covers a value given as the next word or after "=", long options cut short to a clear
  // beginning, and "--" as the end of the options. The help and version cases name no machine, so
  // they must work without one.
  const Case cases[] = {
      {{"--machine", dir, "status"}, "Machine      " + dir + "\n"},
      {{"--mach=" + dir, "status"}, "Machine      " + dir + "\n"},
      {{"--m", dir, "status", "--js"}, "{\"machine\":"},
      {{"--machine=" + dir, "--", "status"}, "Machine      "},
      {{"-h"}, "usage: vtu-pc "},
      {{"--he"}, "usage: vtu-pc "},
      {{"-V"}, "vtu-pc (vtu) 1.22\nCopyright (C) "},
      {{"--vers"}, "vtu-pc (vtu) 1.22\n"},
  };
  // Calls run_vtu_pc directly, because pc() would put its own --machine in front and the spellings
  // under test would no longer stand alone.
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // The text after << is evaluated only when the check fails, so err is read just for the
    // failure message.
    EXPECT_EQ(run_vtu_pc(c.args, out, err), 0) << c.args[0] << ": " << slurp(err);
    const std::string o = slurp(out);
    EXPECT_TRUE(o.starts_with(c.out_starts)) << c.args[0] << ": " << o.substr(0, 80);
  }
}

// The usage is printed from the table of commands: each command's words in
// a column, what it does beside them or, when they are too wide, beside
// them only if it fits, else on the next line.
TEST(VtuPc, TheHelpListsTheCommandsInAColumn) {
  TempDir t;
  const Result r = pc(t, {"--help"});
  EXPECT_EQ(r.status, 0);
  // The descriptions start at column 24. The words of advise and modeline both end at column 29,
  // past it. With two spaces between, modeline's text ends at 29 + 2 + 43 = 74 and stays beside
  // its words; advise's first line would reach 29 + 2 + 53 = 84, over the 80 allowed, and moves to
  // the next line. A change to a command's words or text in the table must be made here too.
  const std::string commands =
      "Commands:\n"
      "  status [--json]       straps, registers, mode, Monitor Type and timing\n"
      "  set NAME=VALUE...     change straps and registers (below); every setting is\n"
      "                        checked before any is kept\n"
      "  reset                 power-on values, no AUTOEXEC.BAT (the straps stay)\n"
      "  boot [--verbose]      power cycle, then the program's lines of C:\\AUTOEXEC.BAT\n"
      "                        (--dos-output: its text with DOS line ends in a pipe)\n"
      "  screenshot FILE.png   the picture the monitor shows now, as PNG\n"
      "  report DIR            write DIR/index.html from the snapshots in DIR\n"
      "  advise [--verbose] [--json]\n"
      "                        which Monitor Type fits the monitor on the cable: the\n"
      "                        command line first, a line a type; --verbose: every mode\n"
      "  modeline [--json] [MODE...]  each mode's exact signal as an X11 Modeline\n"
      "  monitors [--json]     the host's outputs, their monitors and ranges\n"
      "\n"
      "Straps and registers (set NAME=VALUE):\n";
  // Searching for the last option line and the command list as one string also fixes their order
  // and the single blank line between them.
  EXPECT_NE(r.out.find("  -V, --version         the version\n\n" + commands), std::string::npos) << r.out;
  // Each turn takes the text from at up to the next newline, then steps over that newline. The
  // limit of 80 thus counts the characters of a line without its line end.
  for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
    end = r.out.find('\n', at);
    EXPECT_LE(end - at, 80u) << r.out.substr(at, end - at);
  }
}

TEST(VtuPc, TheHelpSaysWhatValuesMean) {
  TempDir t;
  Result r = pc(t, {"--help"});
  for (const char* text : {"memory=N              video memory, decimal: 0 = 256 KB, 1 = 512 KB,\n"
                           "                        2 = 1 MB, 3 = 2 MB\n",
                           "VGA, 8514, Multi_Scan, Multifrequency, VESA,\n"
                           "                        Extended_VESA or multisync\n",
                           "registers: the index NN and the value in hex\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  // One remark for every value would be wrong, since memory is decimal; the help has to say hex
  // beside the registers only.
  EXPECT_EQ(r.out.find("(values in hex)"), std::string::npos);
  r = pc(t, {"set", "memory=2MB"});
  EXPECT_EQ(r.status, EX_USAGE);
  EXPECT_TRUE(
      r.err.starts_with("vtu-pc: bad value \"2MB\" for memory: expected a number 0-3 "
                        "(0 = 256 KB, 1 = 512 KB, 2 = 1 MB, 3 = 2 MB); nothing changed\n"))
      << r.err;
}

TEST(VtuPc, AScreenshotIsAPngByName) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  // A name that merely contains .png, one without the dot, and one with nothing before the
  // extension are refused alike, the last also inside a folder.
  for (const char* name : {"x.jpg", "x.png.txt", "png", ".png", "dir/.png"}) {
    Result r = pc(t, {"screenshot", (t / name).string()});
    EXPECT_EQ(r.status, EX_USAGE) << name;
    EXPECT_NE(r.err.find("the name must end in .png"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(t / name)) << name;
  }
  // The extension is matched without regard to case.
  Result r = pc(t, {"screenshot", (t / "SHOT.PNG").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The name is acceptable but its folder does not exist, so the failure is one of creating the
  // file, EX_CANTCREAT, and not of usage.
  r = pc(t, {"screenshot", (t / "no/such/dir/x.png").string()});
  EXPECT_EQ(r.status, EX_CANTCREAT) << r.err;
}

// python's json reads the output strictly; a path byte FFh comes back as the
// surrogate escape of Linux file names, and registers are numbers too.
TEST(VtuPc, JsonIsValidUtf8WithNumbersBesideTheHex) {
  TempDir t;
  // FFh cannot occur in UTF-8, while C3h A9h is a valid two-byte character, so the path mixes both
  // kinds. pc() is of no use here because it fixes the directory name as "m".
  const std::filesystem::path dir = t / "m\xFF\xC3\xA9";
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(run_vtu_pc({"--machine=" + dir.string(), "set", "gc.12=53", "id=88"}, out, err), 0) << slurp(err);
  slurp(out);
  out = std::tmpfile();
  err = std::tmpfile();
  ASSERT_EQ(run_vtu_pc({"--machine=" + dir.string(), "status", "--json"}, out, err), 0);
  slurp(err);
  write_file(t / "status.json", slurp(out));
  // The strict decode raises an error on any byte that is not UTF-8. os.fsencode turns the
  // surrogate escape back into the byte FFh, so the path from the JSON and the one from the
  // command line are compared byte for byte. The gc_values list is indexed by register number, the
  // gc object by two hex digits.
  const std::string script =
      "import json, os, sys\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "j = json.loads(raw.decode('utf-8', 'strict'))\n"
      "print(os.fsencode(j['machine']) == os.fsencode(sys.argv[2]), j['gc_values'][0x12], j['gc']['12'],\n"
      "      j['straps']['id_value'], j['misc_value'] == int(j['misc'], 16), len(j['crtc_values']))\n";
  write_file(t / "check.py", script);
  // The path holds UTF-8 and stray bytes: Python must take file names as UTF-8.
  const std::string cmd = "LC_ALL=C.UTF-8 python3 " + shell_quote((t / "check.py").string()) + " " +
                          shell_quote((t / "status.json").string()) + " " + shell_quote(dir.string()) + " >" +
                          shell_quote((t / "check.txt").string()) + " 2>&1";
  // An error in the script, such as a failed decode or a missing key, ends Python with a status
  // other than 0. Its message went to check.txt with the output, so the failure text can show it.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(t / "check.txt");
  // Hex 53 is 5 * 16 + 3 = 83 and hex 88 is 8 * 16 + 8 = 136. The two True stand for the equal
  // path and the equal misc value, and 256 is the number of CRTC values listed.
  EXPECT_EQ(read_file(t / "check.txt"), "True 83 53 136 True 256\n");
}

// A mistake is one short line, a guess at what was meant where there is
// one, and where to read more: never the whole usage.
TEST(VtuPc, UsageErrors) {
  TempDir t;
  const std::string more = "vtu-pc: \"vtu-pc --help\" lists the commands and options; man vtu-pc tells more\n";
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Unlike options, a command cut short is not accepted: "scr" only yields a guess, and "frob",
  // which resembles none, gets the whole list. A value given to an unknown option is left out of
  // the message, as "--machien=m" shows. A new command changes the lists spelled out here.
  const Case cases[] = {
      {{}, "no command; the commands are status, set, reset, boot, screenshot, report, advise, modeline, monitors"},
      {{"frob"},
       "unknown command \"frob\"; the commands are status, set, reset, boot, screenshot, report, advise, modeline, "
       "monitors"},
      {{"stauts"}, "unknown command \"stauts\"; did you mean \"status\"?"},
      {{"scr"}, "unknown command \"scr\"; did you mean \"screenshot\"?"},
      {{"adv", "--json"}, "unknown command \"adv\"; did you mean \"advise\"?"},
      {{"status", "--xml"}, "status takes only --json; unrecognized option '--xml'"},
      {{"status", "--jsno"}, "status takes only --json; unrecognized option '--jsno'; did you mean '--json'?"},
      {{"set"}, "set needs NAME=VALUE"},
      {{"reset", "now"}, "reset takes no arguments"},
      {{"screenshot"}, "screenshot needs one FILE.png"},
      {{"--bogus", "status"}, "unrecognized option '--bogus'"},
      {{"--machien=m", "status"}, "unrecognized option '--machien'; did you mean '--machine'?"},
      {{"--machine"}, "option '--machine' requires a value"},
      {{"-x", "status"}, "unrecognized option '-x'"},
      {{"status", "--json", "--json"}, "status takes only --json; --json: given twice"},
      {{"screenshot", "a.png", "b.png"}, "screenshot needs one FILE.png"},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(run_vtu_pc(c.args, out, err), EX_USAGE) << joined(c.args);
    // Compares the whole of standard error, so a third line, such as part of the usage, would fail
    // the case.
    EXPECT_EQ(slurp(err), "vtu-pc: " + c.first_line + "\n" + more) << joined(c.args);
    EXPECT_EQ(slurp(out), "") << joined(c.args);
  }
  EXPECT_FALSE(std::filesystem::exists(t / "m"));
}

// Both commands, when another run holds the machine past the wait: 75, and
// nothing of the machine is touched.
TEST(VtuPc, AMachineHeldByAnotherRunIsATemporaryFailure) {
  TempDir t;
  // Makes the machine first: the directory has to exist before the lock file can be opened in it,
  // and there must be a state to compare with.
  ASSERT_EQ(pc(t, {"set", "gc.12=53"}).status, 0);
  const std::string before = read_file(t / "m/machine.txt");
  // A flock lock belongs to the open file, not to the process. Holding it through this descriptor
  // therefore also shuts out pc(), which runs in this same process and opens the lock for itself.
  int fd = ::open((t / "m/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The second command runs on a thread of its own, so that both wait for the lock at the same
  // time and the test does not take two waits in a row. launch::async matters: a deferred call
  // would start only at get().
  auto vtu = std::async(std::launch::async,
                        [&] { return testing::run(t, "vtu", testing::machine_arg(t) + " --display=none M3"); });
  Result r = pc(t, {"set", "gc.12=33"});
  // Both results must be in before the descriptor is closed, since closing it gives up the lock
  // and would let a command still waiting go on.
  Result v = vtu.get();
  ::close(fd);
  EXPECT_EQ(r.status, EX_TEMPFAIL) << r.err;
  EXPECT_NE(r.err.find("is in use by another run"), std::string::npos) << r.err;
  EXPECT_EQ(v.status, EX_TEMPFAIL) << v.err;
  EXPECT_NE(v.err.find("is in use by another run"), std::string::npos) << v.err;
  EXPECT_EQ(v.out, "") << "the program did not run";
  EXPECT_EQ(read_file(t / "m/machine.txt"), before);
}

TEST(VtuPc, ADamagedStateFileIsReportedWithItsLine) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  std::string text = read_file(t / "m/machine.txt");
  // Puts a "!" in front of the register's value and leaves the rest of the file whole, so just
  // this one line cannot be read. Were the name not in the text, replace would throw and the test
  // would fail instead of passing on an undamaged file.
  text.replace(text.find("gc.12="), 6, "gc.12=!");
  write_file(t / "m/machine.txt", text);
  Result r = pc(t, {"status"});
  EXPECT_EQ(r.status, EX_DATAERR);
  // The number itself is not checked, as it depends on where the register stands in the file.
  EXPECT_NE(r.err.find("machine.txt: line "), std::string::npos) << r.err;
  // The damaged text must stay as it was found, so that its owner can still look at it and mend
  // it.
  EXPECT_EQ(read_file(t / "m/machine.txt"), text);
}

}  // namespace
}  // namespace host
