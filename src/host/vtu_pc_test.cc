// vtu-pc in-process on a machine directory.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/app.h"
#include "host/machine_dir.h"
#include "host/test_dir.h"
#include "host/test_run.h"

namespace host {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

using testing::Result;
using testing::slurp;

// Runs the tool in this process, with its two output streams caught in temporary files. Nothing is
// carried from one call to the next except through the directory `m` under `t`, so calls sharing a
// `t` act on one machine, and a `set` can be checked by a later `status`.
Result pc(const TempDir& t, std::vector<std::string> args) {
  // Goes in ahead of the command word; `args` is a copy, so the caller's list stays as it was.
  args.insert(args.begin(), "--machine=" + (t / "m").string());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int status = run_vtu_pc(args, out, err);
  return {status, slurp(out), slurp(err)};
}

TEST(VtuPc, StatusOfANewMachineCreatesItWithDefaults) {
  TempDir t;
  Result r = pc(t, {"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Mode         03h"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Straps       id=C0 memory=3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Monitor Type 0 not set"), std::string::npos) << r.out;
  // Asking for the status is enough to write the new machine to disk.
  EXPECT_TRUE(std::filesystem::exists(t / "m/machine.txt"));
  EXPECT_TRUE(std::filesystem::exists(t / "m/c/AUTOEXEC.BAT"));
}

TEST(VtuPc, SetChangesRegistersAndStrapsThatStatusThenShows) {
  TempDir t;
  Result r = pc(t, {"set", "gc.12=53", "gc.13=5A", "crtc.11=20", "misc=63", "id=88", "memory=2"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = pc(t, {"status", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The search names no register group, so this pair would match in any of them; the next two
  // checks show that both groups are present and start at register 00.
  EXPECT_NE(r.out.find("\"13\":\"5A\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"gc\":{\"00\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"crtc\":{\"00\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"11\":\"20\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"misc\":\"63\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"id\":\"88\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"memory\":2"), std::string::npos) << r.out;
  // No setting above touches the mode, so it keeps its default.
  EXPECT_NE(r.out.find("\"mode\":\"03\""), std::string::npos) << r.out;
  r = pc(t, {"status"});
  // Register 12h was set to 53, yet 52h is expected here: the text is not a plain echo of the
  // value given.
  EXPECT_NE(r.out.find("Monitor Type 5 VESA (GC 12h = 52h)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x1 640x480    72 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x2 800x600    72 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x3 1024x768   72 Hz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x4 1280x1024  60 Hz"), std::string::npos) << r.out;
  EXPECT_EQ(std::filesystem::file_size(current_vram_file(MachineDir{t / "m"})), installed_vram(2));
}

TEST(VtuPc, ABadSettingChangesNothing) {
  TempDir t;
  ASSERT_EQ(pc(t, {"set", "gc.13=42"}).status, 0);
  const std::string before = read_file(t / "m/machine.txt");
  for (const char* bad : {"gc.13=XY", "frob=1", "memory=9", "codepage=850", "gc.13"}) {
    // The good setting comes first and differs from the stored 42, so applying settings one by one
    // until the bad one would change the file and fail the comparison below.
    Result r = pc(t, {"set", "gc.13=00", bad});
    EXPECT_EQ(r.status, EXIT_USAGE) << bad;
    EXPECT_NE(r.err.find("nothing changed"), std::string::npos) << bad << ": " << r.err;
    EXPECT_EQ(read_file(t / "m/machine.txt"), before) << bad;
  }
}

TEST(VtuPc, ResetKeepsTheStrapsAndClearsTheRest) {
  TempDir t;
  ASSERT_EQ(pc(t, {"set", "gc.12=73", "id=88"}).status, 0);
  ASSERT_EQ(pc(t, {"reset"}).status, 0);
  Result r = pc(t, {"status", "--json"});
  EXPECT_NE(r.out.find("\"id\":\"88\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"12\":\"73\""), std::string::npos) << r.out;
}

TEST(VtuPc, ScreenshotWritesAPng) {
  TempDir t;
  Result r = pc(t, {"screenshot", (t / "shot.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // A PNG file starts with the byte 89h, and the letters follow at offsets 1 to 3.
  EXPECT_EQ(read_file(t / "shot.png").substr(1, 3), "PNG");
}

TEST(VtuPc, UsageErrors) {
  TempDir t;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"frob"}, {"status", "--xml"}, {"set"}, {"reset", "now"}, {"screenshot"}, {"--bogus", "status"}}) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Called directly, not through pc(), which would put --machine in front: the empty list must
    // arrive empty.
    EXPECT_EQ(run_vtu_pc(args, out, err), EXIT_USAGE) << (args.empty() ? "" : args[0]);
    EXPECT_NE(slurp(err).find("usage: vtu-pc"), std::string::npos);
    slurp(out);
  }
}

TEST(VtuPc, ADamagedStateFileIsReportedWithItsLine) {
  TempDir t;
  ASSERT_EQ(pc(t, {"status"}).status, 0);
  std::string text = read_file(t / "m/machine.txt");
  // Puts a "!" before the value, so that 00 would become !00. Were the key absent, replace() would
  // throw.
  text.replace(text.find("gc.12="), 6, "gc.12=!");
  write_file(t / "m/machine.txt", text);
  Result r = pc(t, {"status"});
  EXPECT_EQ(r.status, EXIT_MACHINE);
  EXPECT_NE(r.err.find("machine.txt: line "), std::string::npos) << r.err;
  // The damaged file must survive as it is, not be overwritten with defaults.
  EXPECT_EQ(read_file(t / "m/machine.txt"), text);
}

}  // namespace
}  // namespace host
