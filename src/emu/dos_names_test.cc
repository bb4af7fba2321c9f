// DOS names on drive C:: case, folders, devices, and confinement to the
// host folder however a name or a link tries to leave it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "emu/testing/dos_fixture.h"

namespace emu::testing {
namespace {

TEST_F(DosTest, NamesResolveInsideTheirFolderWithoutRegardToCase) {
  struct Case {
    const char* name;
    Kind kind;
    const char* host;  // below the test root; "" = none
  };
  const Case cases[] = {
      {"c:\\autoexec.bat", Kind::kFile, "c/AUTOEXEC.BAT"},
      {"C:\\AUTOEXEC.BAT", Kind::kFile, "c/AUTOEXEC.BAT"},
      {"\\Autoexec.Bat", Kind::kFile, "c/AUTOEXEC.BAT"},
      {"c:autoexec.bat", Kind::kFile, "c/AUTOEXEC.BAT"},
      {"c:\\SUB\\mixed.txt", Kind::kFile, "c/Sub/Mixed.Txt"},
      {"c:\\sub\\..\\.\\autoexec.bat", Kind::kFile, "c/AUTOEXEC.BAT"},
      {"VTU.LOG", Kind::kFile, "cwd/vtu.log"},
      {"c:\\autoexec.tmp", Kind::kMissing, "c/AUTOEXEC.TMP"},
      {"c:\\sub\\new.txt", Kind::kMissing, "c/Sub/NEW.TXT"},
      {"c:\\nodir\\new.txt", Kind::kMissing, ""},
      {"c:\\in.bat", Kind::kFile, "c/AUTOEXEC.BAT"},  // a link that stays inside
      // Confinement: nothing outside the folder is ever reached.
      {"c:\\..\\secret.txt", Kind::kRefused, ""},
      {"..\\secret.txt", Kind::kRefused, ""},
      {"..\\c\\autoexec.bat", Kind::kRefused, ""},
      {"c:\\sub\\..\\..\\secret.txt", Kind::kRefused, ""},
      {"d:\\autoexec.bat", Kind::kRefused, ""},
      {"a:vtu.log", Kind::kRefused, ""},
      {"/etc/passwd", Kind::kRefused, ""},
      {"c:/autoexec.bat", Kind::kRefused, ""},
      {"c:\\out.txt", Kind::kRefused, ""},
      {"c:\\up\\secret.txt", Kind::kRefused, ""},
      {"c:\\*.*", Kind::kRefused, ""},
      {"", Kind::kRefused, ""},
      {"c:\\", Kind::kRefused, ""},
      // Devices, in any directory and with any extension.
      {"NUL", Kind::kNul, ""},
      {"c:\\sub\\nul.txt", Kind::kNul, ""},
      {"con", Kind::kCon, ""},
      {"PRN", Kind::kPrn, ""},
      {"aux.log", Kind::kAux, ""},
  };
  for (const Case& c : cases) {
    Dos::Target t = pc.machine().dos().resolve(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    std::filesystem::path want = *c.host ? std::filesystem::weakly_canonical(pc.root()) / c.host : "";
    EXPECT_EQ(t.path, want) << c.name;
  }
}

TEST_F(DosTest, ConfinedNamesNeitherReadNorWriteOutside) {
  EXPECT_EQ(platform::file_open("c:\\out.txt", "r"), platform::kNoFile);
  EXPECT_EQ(platform::file_open("c:\\out.txt", "w"), platform::kNoFile);
  EXPECT_EQ(platform::file_open("..\\secret.txt", "w"), platform::kNoFile);
  EXPECT_FALSE(platform::file_delete("c:\\up\\secret.txt"));
  EXPECT_FALSE(platform::file_rename("c:\\autoexec.bat", "..\\moved.bat"));
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\up\\secret.txt"), 1);
  EXPECT_EQ(test_support::read_file(pc.root() / "secret.txt"), "outside");
  EXPECT_TRUE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.BAT"));
}

// Links that lead out only at their end, or only through another link, or to
// nothing yet: none of them lets a write create or change a file outside.
TEST_F(DosTest, LinksOutOfTheFolderAreRefusedHoweverTheyLeadThere) {
  namespace fs = std::filesystem;
  fs::create_symlink(pc.root() / "not-yet.txt", pc.drive_c() / "DANGLING.TXT");       // outside, missing
  fs::create_symlink(pc.drive_c() / "OUT.TXT", pc.drive_c() / "CHAIN.TXT");           // in, then out
  fs::create_symlink(pc.current_dir(), pc.drive_c() / "CWD");                         // the other folder
  fs::create_symlink(pc.drive_c() / "AUTOEXEC.BAT", pc.current_dir() / "drive.bat");  // from cwd into C:
  const char* const names[] = {"c:\\dangling.txt", "c:\\chain.txt",   "c:\\cwd\\vtu.log",
                               "drive.bat",        "c:\\up\\new.txt", "c:\\sub\\..\\up\\secret.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pc.machine().dos().resolve(name).kind, Kind::kRefused);
    EXPECT_EQ(platform::file_open(name, "w"), platform::kNoFile);
    EXPECT_EQ(platform::file_open(name, "r"), platform::kNoFile);
    EXPECT_EQ(platform::run_command(("copy c:\\autoexec.bat " + std::string(name) + ">NUL").c_str()), 1);
    EXPECT_EQ(platform::run_command(("del " + std::string(name) + ">NUL").c_str()), 1);
    EXPECT_FALSE(platform::file_rename("c:\\autoexec.bat", name));
    EXPECT_FALSE(platform::file_exists(name));
  }
  EXPECT_FALSE(fs::exists(pc.root() / "not-yet.txt"));
  EXPECT_FALSE(fs::exists(pc.root() / "NEW.TXT"));
  EXPECT_EQ(test_support::read_file(pc.root() / "secret.txt"), "outside");
  EXPECT_EQ(test_support::read_file(pc.current_dir() / "vtu.log"), "101,\r\n");
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
  // A redirection names the null device only; a file or a host path there is refused.
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\a.txt>..\\secret.txt"), 1);
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\a.txt>c:\\out.txt"), 1);
  EXPECT_EQ(test_support::read_file(pc.root() / "secret.txt"), "outside");
  // Device names with blanks before the dot or in a subfolder are still devices.
  EXPECT_EQ(pc.machine().dos().resolve("NUL .TXT").kind, Kind::kNul);
  EXPECT_EQ(pc.machine().dos().resolve("c:\\sub\\con").kind, Kind::kCon);
  EXPECT_EQ(pc.machine().dos().resolve("c:\\nodir\\prn.lst").kind, Kind::kPrn);
}

TEST_F(DosTest, NewFilesAreCreatedInUpperCaseAndFoundAgain) {
  int h = platform::file_open("c:\\autoexec.new", "w");
  ASSERT_GE(h, 5);
  EXPECT_TRUE(platform::file_write(h, "x\n"));
  EXPECT_TRUE(platform::file_close(h));
  EXPECT_TRUE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.NEW"));
  EXPECT_TRUE(platform::file_exists("C:\\Autoexec.New"));
  EXPECT_FALSE(platform::file_exists("c:\\autoexec.old"));
}

}  // namespace
}  // namespace emu::testing
