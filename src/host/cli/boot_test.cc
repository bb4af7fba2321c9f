// `vtu-pc boot` end to end: `vtu` and `vtu-pc` in this process on one machine
// directory, as a user runs them one after the other.
#include "host/cli/boot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/runner.h"
#include "host/cli/app.h"
#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "host/testing/test_run.h"
#include "test_support/program_texts.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string machine_option(const TempDir& t) { return "--machine=" + (t / "m").string(); }

// `vtu` with its standard output and error caught in files for the run.
Result vtu(const TempDir& t, std::vector<std::string> args) {
  args.insert(args.begin(), {machine_option(t), "--display=none", "--clock=virtual"});
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(::fileno(out), 1);
  ::dup2(::fileno(err), 2);
  const int status = run_vtu(args);
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  return {status, slurp(out), slurp(err)};
}

Result pc(const TempDir& t, std::vector<std::string> args) {
  args.insert(args.begin(), machine_option(t));
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = run_vtu_pc(args, out, err);
  return {status, slurp(out), slurp(err)};
}

MachineState state_of(const TempDir& t, const std::string& machine = "m") {
  MachineState s;
  std::string error;
  EXPECT_TRUE(parse_machine_state(read_file(t / machine / "machine.txt"), &s, &error)) << error;
  return s;
}

int type_of(const MachineState& s) { return s.gc[0x12] >> 4; }

fs::path autoexec(const TempDir& t) { return t / "m" / "c" / "AUTOEXEC.BAT"; }

std::string first_line(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The banner and a type's line as a file receives them: host line ends.
std::string type_lines(const std::string& type_text) {
  return "               Norvane Mode Test Utility V 1.22\n"
         "                (C) Copyright Norvane Corporation. All rights reserved.\n" +
         type_text;
}

// The full story: a type picked in the Monitor Type list and kept with "y",
// a reset that forgets it, and a boot that brings it back from AUTOEXEC.BAT.
TEST(Boot, TheMonitorTypePickedInTheMenuComesBackAtBoot) {
  const struct {
    const char* name;
    std::string keys;
    const char* line;
    int type;
    uint8_t gc13;
  } cases[] = {
      {"VESA", "ENTER DOWN DOWN ENTER ESC y", "C:\\VTU\\VTU.EXE M5", 5, 0x02},
      {"Advanced 1,2,2,1",
       "ENTER DOWN DOWN DOWN DOWN ENTER SPACE ENTER DOWN ENTER DOWN ENTER END ENTER DOWN ENTER END "
       "UP DOWN ENTER DOWN ENTER DOWN ENTER ESC ESC ESC y",
       "C:\\VTU\\VTU.EXE M7,1,2,2,1", 7, 0x5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    Result r = vtu(t, {"--keys=" + c.keys});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_line(read_file(autoexec(t))), c.line);
    EXPECT_EQ(type_of(state_of(t)), c.type);

    ASSERT_EQ(pc(t, {"reset"}).status, 0);
    MachineState s = state_of(t);
    EXPECT_EQ(type_of(s), 0);
    EXPECT_EQ(s.gc[0x13], 0x00);

    r = pc(t, {"boot"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    s = state_of(t);
    EXPECT_EQ(type_of(s), c.type);
    EXPECT_EQ(s.gc[0x13], c.gc13);
    EXPECT_EQ(s.gc[0x12] & 0x03, 3) << "the memory code stays";
    EXPECT_NE(r.out.find("Monitor Type (" + std::to_string(c.type) + ")"), std::string::npos) << r.out;
    r = pc(t, {"status"});
    EXPECT_NE(r.out.find("Monitor Type " + std::to_string(c.type) + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mode         03h"), std::string::npos) << r.out;
  }
}

// Before the AUTOEXEC lines run, boot leaves the machine exactly as reset
// does: every register, the BIOS state and the video memory; the straps stay.
TEST(Boot, ThePowerCycleIsTheResetOfTheMachine) {
  TempDir t;
  for (const char* m : {"m", "r"}) {
    ASSERT_EQ(run_vtu_pc({"--machine=" + (t / m).string(), "set", "gc.12=73", "gc.13=5A", "gc.FF=07", "gc.10=85",
                          "gc.11=85", "crtc.11=20", "id=88", "memory=2"},
                         stdout, stderr),
              0);
    write_file(current_vram_file(MachineDir{t / m}), std::string(installed_vram(2), '\x5A'));
  }
  write_file(t / "m/c/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  Result r = pc(t, {"boot"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::FILE* quiet = std::tmpfile();
  ASSERT_EQ(run_vtu_pc({"--machine=" + (t / "r").string(), "reset"}, quiet, quiet), 0);
  std::fclose(quiet);
  MachineState booted = state_of(t, "m"), reset = state_of(t, "r");
  EXPECT_EQ(type_of(booted), 0);
  EXPECT_EQ(booted.gc[0x13], 0x00);
  EXPECT_EQ(booted.straps.id, 0x88);
  EXPECT_EQ(booted.straps.memory, 2);
  EXPECT_EQ(booted.bios.mode, 0x03);
  EXPECT_TRUE(booted == reset);
  EXPECT_EQ(read_file(current_vram_file(MachineDir{t / "m"})), read_file(current_vram_file(MachineDir{t / "r"})));
}

TEST(Boot, RunsOnlyTheProgramsLinesInOrder) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  write_file(autoexec(t),
             "@ECHO OFF\r\n"
             "REM C:\\VTU\\VTU.EXE M6\r\n"
             "PATH C:\\DOS;C:\\VTU\r\n"
             "C:\\FOO\\FOO.EXE M1\r\n"
             "vtux.exe M1\r\n"
             "C:\\VTU\\VTU.EXE M2\r\n"
             "SET VTU=M6\r\n"
             "\r\n"
             "vtu.exe m4\r\n");
  Result r = pc(t, {"boot", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "skipped: @ECHO OFF\n"
            "skipped: REM C:\\VTU\\VTU.EXE M6\n"
            "skipped: PATH C:\\DOS;C:\\VTU\n"
            "skipped: C:\\FOO\\FOO.EXE M1\n"
            "skipped: vtux.exe M1\n"
            "running: C:\\VTU\\VTU.EXE M2\n" +
                type_lines("Monitor Type (2) IBM 8514 compatible\n") +
                "skipped: SET VTU=M6\n"
                "skipped: \n"
                "running: vtu.exe m4\n" +
                type_lines("Monitor Type (4) Multi_Sync compatible\n"));
  MachineState s = state_of(t);
  EXPECT_EQ(type_of(s), 4);
  EXPECT_EQ(s.gc[0x13], 0x01);

  // Without --verbose only the program speaks.
  r = pc(t, {"boot"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, type_lines("Monitor Type (2) IBM 8514 compatible\n") +
                       type_lines("Monitor Type (4) Multi_Sync compatible\n"));

  // --dos-output: the program's bytes as DOS wrote them.
  r = pc(t, {"boot", "--dos-output"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, test_support::kBanner + "Monitor Type (2) IBM 8514 compatible\n" + test_support::kBanner +
                       "Monitor Type (4) Multi_Sync compatible\n");
}

// Whatever a line holds after the program's name reaches the program as its
// arguments and nothing else: no host shell ever sees it.
TEST(Boot, ShellOperatorsAreOnlyArguments) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  const std::string sentinel = (t / "sentinel").string();
  const std::string made = (t / "made").string();
  write_file(sentinel, "still here");
  write_file(autoexec(t), "C:\\VTU\\VTU.EXE M5 & rm -f " + sentinel + "\r\n" + "C:\\VTU\\VTU.EXE M5;rm -f " + sentinel +
                              "\r\n" + "C:\\VTU\\VTU.EXE M5|rm -f " + sentinel + "\r\n" +
                              "C:\\VTU\\VTU.EXE M5 $(touch " + made + ") `touch " + made + "`\r\n" +
                              "C:\\VTU\\VTU.EXE M6 > " + made + "\r\n");
  Result r = pc(t, {"boot"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(sentinel), "still here");
  EXPECT_FALSE(fs::exists(made));
  // Five words, then "M5;rm" and "M5|rm" as the option, then five words
  // again: four parameter errors; the last line is M6 with two more words.
  const std::string error = "  Parameter error !!!\n";
  EXPECT_EQ(r.out, error + error + error + error + type_lines("Monitor Type (6) Extended VESA compatible\n"));
  EXPECT_EQ(type_of(state_of(t)), 6);
  for (const fs::directory_entry& e : fs::directory_iterator(t / "m" / "c")) {
    EXPECT_TRUE(e.path().filename() == "AUTOEXEC.BAT" || e.path().filename() == "TEMP") << e.path();
  }
}

TEST(Boot, AMalformedAutoexecIsReadByteForByte) {
  using namespace std::string_literals;
  const std::string huge(1 << 20, 'A');
  const struct {
    const char* name;
    std::string bytes;
    int type;
  } cases[] = {
      {"binary junk, then a last line without a line end",
       "\0\xFF\x01\x1B[2J junk\r\n\x80\x90\r\r\nC:\\VTU\\VTU.EXE M6"s, 6},
      {"a NUL inside the program's line", "VTU M6\0\r\n"s, 0},
      {"a line of a megabyte before the program's line", huge + "\r\nVTU M4\n", 4},
      {"a megabyte of arguments", "VTU M5 " + huge + "\r\n", 5},
      {"Ctrl-Z ends the file", "VTU M2\r\n\x1AVTU M6\r\n", 2},
      {"LF and lone CR line ends", "PATH C:\\DOS\nVTU M1\rVTU M3\n", 3},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_EQ(pc(t, {"set", "gc.12=73"}).status, 0);
    write_file(autoexec(t), c.bytes);
    Result r = pc(t, {"boot", "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(type_of(state_of(t)), c.type);
    for (char ch : r.out) {
      auto u = static_cast<unsigned char>(ch);
      ASSERT_TRUE(u == '\n' || u == '\r' || (u >= 0x20 && u < 0x7F)) << "a raw byte " << int(u) << " is shown";
    }
  }
}

TEST(Boot, AMissingOrUnreadableAutoexec) {
  TempDir t;
  ASSERT_EQ(pc(t, {"set", "gc.12=73", "gc.13=5A"}).status, 0);
  // A missing file stays missing (the default lines are a new machine's
  // only): there is nothing to run.
  fs::remove(autoexec(t));
  Result r = pc(t, {"boot"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(type_of(state_of(t)), 0);
  EXPECT_FALSE(fs::exists(autoexec(t)));

  // A folder in its place cannot be read: reported, and the machine is still
  // powered on again and saved.
  ASSERT_EQ(pc(t, {"set", "gc.12=73", "gc.13=5A"}).status, 0);
  fs::remove(autoexec(t));
  fs::create_directory(autoexec(t));
  r = pc(t, {"boot"});
  EXPECT_EQ(r.status, EX_NOINPUT);
  EXPECT_NE(r.err.find("AUTOEXEC.BAT: cannot read it"), std::string::npos) << r.err;
  MachineState s = state_of(t);
  EXPECT_EQ(type_of(s), 0);
  EXPECT_EQ(s.gc[0x13], 0x00);

  // A link out of drive C: is not followed, even to a file that holds a
  // line of the program.
  fs::remove(autoexec(t));
  write_file(t / "outside.bat", "C:\\VTU\\VTU.EXE M5\r\n");
  fs::create_symlink(t / "outside.bat", autoexec(t));
  r = pc(t, {"boot", "--verbose"});
  EXPECT_EQ(r.status, EX_NOINPUT);
  EXPECT_NE(r.err.find("AUTOEXEC.BAT: cannot read it"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(type_of(state_of(t)), 0);
}

// A run that waits for a key gets none: it is ended and reported, and the
// lines after it still run.
TEST(Boot, ARunThatWaitsForAKeyIsEndedAndTheNextLineRuns) {
  TempDir t;
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  write_file(autoexec(t), "VTU\r\nVTU M3 chartest\r\nVTU M6 autotest 1\r\n");
  Result r = pc(t, {"boot"});
  EXPECT_EQ(r.status, harness::kExitKeysExhausted);
  EXPECT_EQ(r.err,
            "vtu-pc: C:\\AUTOEXEC.BAT line 1: the program waits for a key and boot gives none; "
            "that run is ended\n"
            "vtu-pc: C:\\AUTOEXEC.BAT line 2: the program waits for a key and boot gives none; "
            "that run is ended\n");
  // The last run's own output passes although the runs before it used the
  // whole screen.
  EXPECT_TRUE(r.out.ends_with(type_lines("Monitor Type (6) Extended VESA compatible\n"))) << r.out;
  MachineState s = state_of(t);
  EXPECT_EQ(type_of(s), 6);
  EXPECT_EQ(s.gc[0x13], 0x42);
}

TEST(Boot, UsageErrors) {
  TempDir t;
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"boot", "now"}, {"boot", "--verbose", "--verbose"}, {"boot", "-v"}}) {
    Result r = pc(t, args);
    EXPECT_EQ(r.status, EX_USAGE) << args[1];
    EXPECT_NE(r.err.find("boot takes only --verbose"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(t / "m")) << "nothing runs after a usage error";
  Result r = pc(t, {"--help"});
  EXPECT_NE(r.out.find("  boot [--verbose]  "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Each kind of AUTOEXEC.BAT that boot cannot read: status 66 and the cause,
// the machine powered on again and saved. Regression: a link loop was taken
// for a missing file ("no C:\AUTOEXEC.BAT", status 0).
TEST(Boot, AnAutoexecThatCannotBeReadIs66WithItsCause) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& t);
    const char* cause;
  };
  const Case cases[] = {
      {"a symbolic link loop", [](const TempDir& t) { fs::create_symlink("AUTOEXEC.BAT", autoexec(t)); },
       "Too many levels of symbolic links"},
      {"a link to nothing", [](const TempDir& t) { fs::create_symlink("GONE.BAT", autoexec(t)); },
       "it is a symbolic link to a file that does not exist"},
      {"a link out of drive C:",
       [](const TempDir& t) {
         write_file(t / "outside.bat", "C:\\VTU\\VTU.EXE M5\r\n");
         fs::create_symlink(t / "outside.bat", autoexec(t));
       },
       "it is a symbolic link that leads out of drive C:"},
      {"a folder", [](const TempDir& t) { fs::create_directory(autoexec(t)); }, "it is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_EQ(pc(t, {"set", "gc.12=73", "gc.13=5A"}).status, 0);
    fs::remove(autoexec(t));
    c.make(t);
    const Result r = pc(t, {"boot", "--verbose"});
    EXPECT_EQ(r.status, 66) << r.err;
    EXPECT_NE(r.err.find("AUTOEXEC.BAT: cannot read it: " + std::string(c.cause)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(type_of(state_of(t)), 0) << "not powered on again";
  }
}

}  // namespace
}  // namespace host
