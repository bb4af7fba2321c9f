#include "emu/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/console.h"
#include "emu/machine_fixture.h"
#include "platform/dos.h"

namespace emu {
namespace {

using testing::MachineFixture;
using Kind = Dos::Target::Kind;

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    test_support::write_file(pc.drive_c() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    test_support::write_file(pc.drive_c() / "Sub" / "Mixed.Txt", "x");
    test_support::write_file(pc.current_dir() / "vtu.log", "101,\r\n");
    test_support::write_file(pc.root() / "secret.txt", "outside");
    std::filesystem::create_symlink(pc.root() / "secret.txt", pc.drive_c() / "OUT.TXT");
    std::filesystem::create_symlink(pc.root(), pc.drive_c() / "UP");
    std::filesystem::create_symlink(pc.drive_c() / "AUTOEXEC.BAT", pc.drive_c() / "IN.BAT");
    pc.machine().on_stdout = [this](std::string_view s) { out += s; };
  }
  std::string lines(int handle, int size = 80) {
    std::string all;
    char buf[256];
    while (platform::file_read_line(handle, buf, size)) all += std::string(buf) + "|";
    return all;
  }

  MachineFixture pc;
  std::string out;
};

TEST_F(DosTest, NamesResolveInsideTheirFolderWithoutRegardToCase) {
  struct Case {
    const char* name;
    Kind kind;
    const char* host;  // below the test root; "" = none
  };
  const Case cases[] = {
      {"c:\\autoexec.bat", Kind::file, "c/AUTOEXEC.BAT"},
      {"C:\\AUTOEXEC.BAT", Kind::file, "c/AUTOEXEC.BAT"},
      {"\\Autoexec.Bat", Kind::file, "c/AUTOEXEC.BAT"},
      {"c:autoexec.bat", Kind::file, "c/AUTOEXEC.BAT"},
      {"c:\\SUB\\mixed.txt", Kind::file, "c/Sub/Mixed.Txt"},
      {"c:\\sub\\..\\.\\autoexec.bat", Kind::file, "c/AUTOEXEC.BAT"},
      {"VTU.LOG", Kind::file, "cwd/vtu.log"},
      {"c:\\autoexec.tmp", Kind::missing, "c/AUTOEXEC.TMP"},
      {"c:\\sub\\new.txt", Kind::missing, "c/Sub/NEW.TXT"},
      {"c:\\nodir\\new.txt", Kind::missing, ""},
      {"c:\\in.bat", Kind::file, "c/AUTOEXEC.BAT"},  // a link that stays inside
      // Confinement: nothing outside the folder is ever reached.
      {"c:\\..\\secret.txt", Kind::refused, ""},
      {"..\\secret.txt", Kind::refused, ""},
      {"..\\c\\autoexec.bat", Kind::refused, ""},
      {"c:\\sub\\..\\..\\secret.txt", Kind::refused, ""},
      {"d:\\autoexec.bat", Kind::refused, ""},
      {"a:vtu.log", Kind::refused, ""},
      {"/etc/passwd", Kind::refused, ""},
      {"c:/autoexec.bat", Kind::refused, ""},
      {"c:\\out.txt", Kind::refused, ""},
      {"c:\\up\\secret.txt", Kind::refused, ""},
      {"c:\\*.*", Kind::refused, ""},
      {"", Kind::refused, ""},
      {"c:\\", Kind::refused, ""},
      // Devices, in any directory and with any extension.
      {"NUL", Kind::nul, ""},
      {"c:\\sub\\nul.txt", Kind::nul, ""},
      {"con", Kind::con, ""},
      {"PRN", Kind::prn, ""},
      {"aux.log", Kind::aux, ""},
  };
  for (const Case& c : cases) {
    Dos::Target t = pc.machine().dos().resolve(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    std::filesystem::path want = *c.host ? std::filesystem::weakly_canonical(pc.root()) / c.host : "";
    EXPECT_EQ(t.path, want) << c.name;
  }
}

TEST_F(DosTest, ConfinedNamesNeitherReadNorWriteOutside) {
  EXPECT_EQ(platform::file_open("c:\\out.txt", "r"), platform::no_file);
  EXPECT_EQ(platform::file_open("c:\\out.txt", "w"), platform::no_file);
  EXPECT_EQ(platform::file_open("..\\secret.txt", "w"), platform::no_file);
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
  fs::create_symlink(pc.root() / "not-yet.txt", pc.drive_c() / "DANGLING.TXT");  // outside, missing
  fs::create_symlink(pc.drive_c() / "OUT.TXT", pc.drive_c() / "CHAIN.TXT");            // in, then out
  fs::create_symlink(pc.current_dir(), pc.drive_c() / "CWD");                            // the other folder
  fs::create_symlink(pc.drive_c() / "AUTOEXEC.BAT", pc.current_dir() / "drive.bat");     // from cwd into C:
  const char* const names[] = {"c:\\dangling.txt", "c:\\chain.txt", "c:\\cwd\\vtu.log", "drive.bat",
                               "c:\\up\\new.txt", "c:\\sub\\..\\up\\secret.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pc.machine().dos().resolve(name).kind, Kind::refused);
    EXPECT_EQ(platform::file_open(name, "w"), platform::no_file);
    EXPECT_EQ(platform::file_open(name, "r"), platform::no_file);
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
  EXPECT_EQ(pc.machine().dos().resolve("NUL .TXT").kind, Kind::nul);
  EXPECT_EQ(pc.machine().dos().resolve("c:\\sub\\con").kind, Kind::con);
  EXPECT_EQ(pc.machine().dos().resolve("c:\\nodir\\prn.lst").kind, Kind::prn);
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

TEST_F(DosTest, TextModeTurnsLineEndsAndStopsAtCtrlZ) {
  int h = platform::file_open("c:\\t.txt", "w");
  ASSERT_TRUE(platform::file_write(h, "one\ntwo\n\nlast"));
  ASSERT_TRUE(platform::file_close(h));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "T.TXT"), "one\r\ntwo\r\n\r\nlast");

  test_support::write_file(pc.drive_c() / "R.TXT", "a\r\nb\rc\r\n\r\nend\x1A" "after\r\n");
  h = platform::file_open("c:\\r.txt", "r");
  EXPECT_EQ(lines(h), "a\n|b\rc\n|\n|end|");  // a lone CR stays
  char buf[8] = "keep";
  EXPECT_FALSE(platform::file_read_line(h, buf, sizeof buf));
  EXPECT_TRUE(platform::file_close(h));
}

TEST_F(DosTest, LongLinesComeInPiecesLikeFgets) {
  std::string line(100, 'x');
  test_support::write_file(pc.current_dir() / "LONG.TXT", line + "\r\n" + "yy\r\n");
  int h = platform::file_open("long.txt", "r");
  std::vector<std::string> pieces;
  char buf[80];
  while (platform::file_read_line(h, buf, sizeof buf)) pieces.emplace_back(buf);
  platform::file_close(h);
  EXPECT_EQ(pieces, (std::vector<std::string>{std::string(79, 'x'), std::string(21, 'x') + "\n", "yy\n"}));
  // Exactly size - 1 characters, then the line end alone.
  test_support::write_file(pc.current_dir() / "EXACT.TXT", "abc\r\n");
  h = platform::file_open("exact.txt", "r");
  EXPECT_EQ(lines(h, 4), "abc|\n|");
  platform::file_close(h);
}

TEST_F(DosTest, CharacterCountsCarryNulBytesBothWays) {
  using namespace std::string_literals;
  int h = platform::file_open("c:\\zero.txt", "w");
  const std::string text = "a\0b\nc\0"s;
  EXPECT_TRUE(platform::file_write_chars(h, text.data(), static_cast<int>(text.size())));
  EXPECT_TRUE(platform::file_close(h));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "ZERO.TXT"), "a\0b\r\nc\0"s);
  h = platform::file_open("c:\\zero.txt", "r");
  char buf[80];
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "a\0b\n"s);
  EXPECT_EQ(platform::file_read_chars(h, buf, 3), 2);  // the rest, within the buffer
  EXPECT_EQ(std::string(buf, 2), "c\0"s);
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), -1);
  EXPECT_FALSE(platform::file_error(h));
  platform::file_close(h);
}

TEST_F(DosTest, DevicesAndHandles) {
  int a = platform::file_open("nul", "w");
  int b = platform::file_open("c:\\x.txt", "w");
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_TRUE(platform::file_write(a, "swallowed\n"));
  EXPECT_TRUE(platform::file_close(a));
  EXPECT_EQ(platform::file_open("c:\\y.txt", "w"), 5);  // the lowest free handle again
  int n = platform::file_open("NUL.TXT", "r");
  char buf[8];
  EXPECT_FALSE(platform::file_read_line(n, buf, sizeof buf));
  int con = platform::file_open("con", "w");
  EXPECT_TRUE(platform::file_write(con, "hi\n"));
  EXPECT_EQ(out, "hi\n");
  EXPECT_EQ(platform::file_open("prn", "w"), platform::no_file);
  EXPECT_EQ(platform::file_open("c:\\aux", "w"), platform::no_file);
  EXPECT_EQ(platform::file_open("c:\\missing.txt", "r"), platform::no_file);
  EXPECT_EQ(platform::file_open("c:\\sub", "r"), platform::no_file);  // a directory
  EXPECT_EQ(platform::file_open("c:\\x.txt", "a"), platform::no_file);
  EXPECT_FALSE(platform::file_close(42));
  EXPECT_FALSE(platform::file_write(42, "x"));
  EXPECT_FALSE(platform::file_read_line(b, buf, sizeof buf));  // opened for writing
}

TEST_F(DosTest, FailuresOnRequestAndAFullDisk) {
  std::vector<std::string> ops;
  pc.machine().dos().fail_if = [&](std::string_view op) {
    ops.emplace_back(op);
    return op == "open c:\\autoexec.vtu r" || op == "write 6";
  };
  EXPECT_EQ(platform::file_open("c:\\autoexec.vtu", "r"), platform::no_file);
  int h5 = platform::file_open("c:\\a.txt", "w");
  int h6 = platform::file_open("c:\\b.txt", "w");
  EXPECT_TRUE(platform::file_write(h5, "ok"));
  EXPECT_FALSE(platform::file_write(h6, "lost"));
  EXPECT_TRUE(platform::file_close(h5));
  EXPECT_FALSE(platform::file_close(h6));  // the failed write is reported again
  EXPECT_EQ(ops, (std::vector<std::string>{"open c:\\autoexec.vtu r", "open c:\\a.txt w", "open c:\\b.txt w",
                                           "write 5", "write 6", "close 5", "close 6"}));
  ops.clear();
  pc.machine().dos().fail_if = [&](std::string_view op) {
    ops.emplace_back(op);
    return true;
  };
  EXPECT_FALSE(platform::file_rename("c:\\a.txt", "c:\\c.txt"));
  EXPECT_FALSE(platform::file_delete("c:\\a.txt"));
  EXPECT_EQ(platform::run_command("copy c:\\a.txt c:\\d.txt>NUL"), 1);
  EXPECT_EQ(platform::run_command("del c:\\a.txt>NUL"), 1);
  EXPECT_EQ(ops, (std::vector<std::string>{"rename c:\\a.txt c:\\c.txt", "delete c:\\a.txt",
                                           "copy c:\\a.txt c:\\d.txt", "delete c:\\a.txt"}));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "A.TXT"), "ok");
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "D.TXT"));
  pc.machine().dos().fail_if = nullptr;

  pc.machine().dos().set_free_bytes(10);
  int h = platform::file_open("c:\\full.txt", "w");
  EXPECT_TRUE(platform::file_write(h, "1234\n"));    // 6 bytes on the disk
  EXPECT_FALSE(platform::file_write(h, "5678\n"));   // 4 of 6 fit
  EXPECT_FALSE(platform::file_close(h));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "FULL.TXT"), "1234\r\n5678");
}

// A false read is the end of the file unless file_error says otherwise.
TEST_F(DosTest, FileErrorTellsAFailedReadOrWriteFromTheEnd) {
  char buf[80];
  bool fail_reads = false;
  pc.machine().dos().fail_if = [&](std::string_view op) { return fail_reads && op.rfind("read", 0) == 0; };

  int r = platform::file_open("c:\\autoexec.bat", "r");
  EXPECT_FALSE(platform::file_error(r)) << "just opened";
  EXPECT_TRUE(platform::file_read_line(r, buf, sizeof buf));
  EXPECT_FALSE(platform::file_read_line(r, buf, sizeof buf));
  EXPECT_FALSE(platform::file_error(r)) << "the end of the file";
  fail_reads = true;
  EXPECT_FALSE(platform::file_read_line(r, buf, sizeof buf));
  EXPECT_TRUE(platform::file_error(r)) << "an injected read failure";
  fail_reads = false;
  EXPECT_TRUE(platform::file_read_line(r, buf, 1) == false && platform::file_error(r)) << "stays set";
  EXPECT_TRUE(platform::file_close(r)) << "a failed read loses no written data";
  EXPECT_TRUE(platform::file_error(r)) << "a closed handle";

  r = platform::file_open("c:\\autoexec.bat", "r");
  EXPECT_FALSE(platform::file_error(r)) << "a new handle starts clear";
  EXPECT_FALSE(platform::file_write(r, "x"));
  EXPECT_TRUE(platform::file_error(r)) << "a write to a file read";
  platform::file_close(r);

  int w = platform::file_open("c:\\new.txt", "w");
  EXPECT_FALSE(platform::file_read_line(w, buf, sizeof buf));
  EXPECT_TRUE(platform::file_error(w)) << "a read of a file written";
  platform::file_close(w);
  pc.machine().dos().set_free_bytes(3);  // "a" CR LF
  w = platform::file_open("c:\\new.txt", "w");
  EXPECT_TRUE(platform::file_write(w, "a\n"));
  EXPECT_FALSE(platform::file_error(w)) << "a write that fits";
  EXPECT_FALSE(platform::file_write(w, "b\n"));
  EXPECT_TRUE(platform::file_error(w)) << "the disk full";
  EXPECT_FALSE(platform::file_close(w));
  EXPECT_TRUE(platform::file_error(42)) << "a handle never opened";
  EXPECT_EQ(platform::file_open("nul", "r"), 5);
  EXPECT_FALSE(platform::file_read_line(5, buf, sizeof buf));
  EXPECT_FALSE(platform::file_error(5)) << "the null device reads as an empty file";
  platform::file_close(5);
}

TEST_F(DosTest, RenameReplacesAndDeleteReportsMissingFiles) {
  test_support::write_file(pc.drive_c() / "AUTOEXEC.TMP", "new\r\n");
  EXPECT_TRUE(platform::file_rename("c:\\autoexec.tmp", "c:\\autoexec.bat"));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.TMP"));
  EXPECT_FALSE(platform::file_rename("c:\\autoexec.tmp", "c:\\x.bat"));
  EXPECT_TRUE(platform::file_delete("C:\\AUTOEXEC.BAT"));
  EXPECT_FALSE(platform::file_delete("c:\\autoexec.bat"));
  EXPECT_FALSE(platform::file_delete("nul"));
}

TEST_F(DosTest, OperationsAreTraced) {
  pc.machine().trace().clear();
  int h = platform::file_open("c:\\autoexec.bat", "r");
  char buf[80];
  platform::file_read_line(h, buf, sizeof buf);
  platform::file_read_line(h, buf, sizeof buf);
  platform::file_close(h);
  h = platform::file_open("c:\\autoexec.new", "w");
  platform::file_write(h, "12345678901234");
  platform::file_close(h);
  platform::file_rename("c:\\autoexec.new", "c:\\autoexec.bat");
  platform::file_delete("c:\\autoexec.tmp");
  platform::std_write("  Parameter error !!!\n");
  EXPECT_EQ(pc.machine().trace().lines(), (std::vector<std::string>{
                                        "dos open \"c:\\autoexec.bat\" r -> 5",
                                        "dos read 5 -> 10",
                                        "dos read 5 -> EOF",
                                        "dos close 5 -> ok",
                                        "dos open \"c:\\autoexec.new\" w -> 5",
                                        "dos write 5 14 -> ok",
                                        "dos close 5 -> ok",
                                        "dos rename \"c:\\autoexec.new\" \"c:\\autoexec.bat\" -> ok",
                                        "dos delete \"c:\\autoexec.tmp\" -> fail",
                                        "stdout \"  Parameter error !!!\\n\"",
                                    }));
}

TEST_F(DosTest, StandardOutputGoesToTheScreenAndTheHost) {
  platform::std_write("AB\r\nC");
  EXPECT_EQ(out, "AB\r\nC");
  EXPECT_EQ(pc.text(1, 1, 3), "AB ");
  EXPECT_EQ(pc.text(2, 1, 2), "C ");
  EXPECT_EQ(pc.machine().bios().state().cursor_row, 1);
  EXPECT_EQ(pc.machine().bios().state().cursor_col, 1);
  EXPECT_FALSE(pc.machine().full_screen());
  // A bare line feed starts the next line at its first column, as a text-mode stream does.
  platform::std_write("\nxy\nz");
  EXPECT_EQ(pc.text(3, 1, 3), "xy ");
  EXPECT_EQ(pc.text(4, 1, 2), "z ");
}

TEST_F(DosTest, StandardOutputExpandsTabsToTheNextEighthColumn) {
  platform::std_write("\n\t\tX\nab\tY");
  EXPECT_EQ(pc.text(2, 1, 18), std::string(16, ' ') + "X ");
  EXPECT_EQ(pc.text(3, 1, 10), "ab      Y ");
  EXPECT_EQ(out, "\n\t\tX\nab\tY");  // the host gets the text as it was written
}

TEST_F(DosTest, CopyMakesAByteForByteCopy) {
  std::string bytes = "line\r\n\x1A\x00\xFF" "tail";
  bytes[7] = '\0';
  test_support::write_file(pc.drive_c() / "AUTOEXEC.BAT", bytes);
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu>NUL"), 0);
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.VTU"), bytes);
  EXPECT_EQ(out, "");
  EXPECT_EQ(platform::run_command("  COPY   c:\\autoexec.bat    vtu.bak  "), 0);
  EXPECT_EQ(test_support::read_file(pc.current_dir() / "VTU.BAK"), bytes);
  EXPECT_EQ(out, "        1 file(s) copied\r\n");
}

TEST_F(DosTest, CommandInterpreterMessagesAndStatus) {
  struct Case {
    const char* command;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"copy c:\\nothing.bat c:\\x.bat", 1, "File not found - c:\\nothing.bat\r\n        0 file(s) copied\r\n"},
      {"copy c:\\nothing.bat c:\\x.bat >NUL", 1, ""},
      {"copy c:\\nothing.bat c:\\x.bat > nul", 1, ""},
      {"copy c:\\autoexec.bat", 1, "Required parameter missing\r\n"},
      {"copy c:\\autoexec.bat C:\\AUTOEXEC.BAT", 1, "File cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
      {"del c:\\nothing.tmp", 1, "File not found\r\n"},
      {"del c:\\nothing.tmp>NUL", 1, ""},
      {"format c:", 1, "Bad command or file name\r\n"},
      {"autoexec", 1, "Bad command or file name\r\n"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    out.clear();
    EXPECT_EQ(platform::run_command(c.command), c.status) << c.command;
    EXPECT_EQ(out, c.output) << c.command;
  }
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\n");  // not emptied by the copy onto itself
  test_support::write_file(pc.drive_c() / "AUTOEXEC.TMP", "x");
  out.clear();
  EXPECT_EQ(platform::run_command("DeL C:\\Autoexec.Tmp>nul"), 0);
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.TMP"));
  EXPECT_EQ(out, "");
}

TEST_F(DosTest, CopyOnAFullDiskLeavesNoHalfFile) {
  test_support::write_file(pc.drive_c() / "AUTOEXEC.BAT", std::string(100, 'x'));
  pc.machine().dos().set_free_bytes(50);
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu"), 1);
  EXPECT_EQ(out, "Insufficient disk space\r\n        0 file(s) copied\r\n");
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.VTU"));
  pc.machine().dos().fail_if = [](std::string_view op) { return op.substr(0, 5) == "copy "; };
  pc.machine().dos().set_free_bytes(std::nullopt);
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu>NUL"), 1);
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.VTU"));
}

TEST_F(DosTest, ClsBlanksTheScreenAndHomesTheCursor) {
  platform::std_write("some text\r\nmore");
  pc.machine().console().text_color(14);
  EXPECT_EQ(platform::run_command("CLS"), 0);
  for (int row = 1; row <= 25; row += 12) {
    for (int col = 1; col <= 80; col += 79) EXPECT_EQ(pc.cell(col, row), 0x0720) << col << "," << row;
  }
  EXPECT_EQ(pc.cell(3, 1), 0x0720);
  EXPECT_EQ(pc.machine().bios().state().cursor_col, 0);
  EXPECT_EQ(pc.machine().bios().state().cursor_row, 0);
  std::vector<std::string> t = pc.machine().trace().lines();
  EXPECT_EQ(t.back(), "cmd \"CLS\" -> 0");
}

}  // namespace
}  // namespace emu

namespace emu {
namespace {

struct HostFile {
  ino_t inode;
  nlink_t links;
  mode_t mode;
};

HostFile host_file(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_ino, st.st_nlink, static_cast<mode_t>(st.st_mode & 07777)};
}

// A file of the drive that has another name elsewhere on the host (a hard
// link) is never written through: every way of writing it gives the DOS name
// a new file and leaves the other name's bytes and inode as they were.
TEST_F(DosTest, HardLinkedFilesAreReplacedNeverWrittenThrough) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<bool()> write;  // writes "new" to c:\linked.txt
    const char* now;              // what the DOS name then holds
  };
  const Case cases[] = {
      {"open for writing",
       [] {
         int h = platform::file_open("c:\\linked.txt", "w");
         return h != platform::no_file && platform::file_write(h, "new\n") && platform::file_close(h);
       },
       "new\r\n"},
      {"copy onto it", [] { return platform::run_command("copy c:\\autoexec.bat c:\\linked.txt>NUL") == 0; },
       "@ECHO OFF\r\n"},
      {"open for writing, then a full disk",
       [this] {
         pc.machine().dos().set_free_bytes(2);
         int h = platform::file_open("c:\\linked.txt", "w");
         bool wrote = h != platform::no_file && platform::file_write(h, "new\n");
         platform::file_close(h);
         pc.machine().dos().set_free_bytes(std::nullopt);
         return !wrote;
       },
       "ne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path outside = pc.root() / "notes.txt", linked = pc.drive_c() / "LINKED.TXT";
    fs::remove(linked);
    test_support::write_file(outside, "the user's notes\r\n");
    fs::permissions(outside, fs::perms(0640));
    fs::create_hard_link(outside, linked);
    const HostFile before = host_file(outside);
    EXPECT_TRUE(c.write());
    EXPECT_EQ(test_support::read_file(outside), "the user's notes\r\n");
    EXPECT_EQ(host_file(outside).inode, before.inode);
    EXPECT_EQ(test_support::read_file(linked), c.now);
    const HostFile now = host_file(linked);
    EXPECT_NE(now.inode, before.inode);
    EXPECT_EQ(now.links, 1u);
    EXPECT_EQ(now.mode, 0640u) << "the new file keeps the permissions";
  }
  // No temporary file is left beside them.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(pc.drive_c())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "IN.BAT", "LINKED.TXT", "OUT.TXT", "Sub", "UP"}));

  // A file with one name is still written in place, and two names of one
  // file renamed onto each other leave one.
  const HostFile autoexec = host_file(pc.drive_c() / "AUTOEXEC.BAT");
  int h = platform::file_open("c:\\autoexec.bat", "w");
  EXPECT_TRUE(platform::file_write(h, "x\n") && platform::file_close(h));
  EXPECT_EQ(host_file(pc.drive_c() / "AUTOEXEC.BAT").inode, autoexec.inode);
  fs::create_hard_link(pc.drive_c() / "AUTOEXEC.BAT", pc.drive_c() / "AUTOEXEC.NEW");
  EXPECT_TRUE(platform::file_rename("c:\\autoexec.new", "c:\\autoexec.bat"));
  EXPECT_FALSE(fs::exists(pc.drive_c() / "AUTOEXEC.NEW"));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "x\r\n");
}

// A host file without its owner's write bit is a read-only file: it reads and
// may be renamed, but it is not written, replaced or deleted, even by root.
TEST_F(DosTest, AFileWithoutItsWriteBitIsReadOnly) {
  namespace fs = std::filesystem;
  const fs::path ro = pc.drive_c() / "RO.TXT";
  auto reset = [&] {
    fs::remove(ro);
    test_support::write_file(ro, "kept\r\n");
    fs::permissions(ro, fs::perms(0444));
  };
  struct Case {
    const char* command;  // for the command interpreter, or "" for a service
    std::function<bool()> service;
    const char* output;
  };
  const Case cases[] = {
      {"", [] { return platform::file_open("c:\\ro.txt", "w") != platform::no_file; }, ""},
      {"", [] { return platform::file_delete("c:\\ro.txt"); }, ""},
      {"", [] { return platform::file_rename("c:\\autoexec.bat", "c:\\ro.txt"); }, ""},
      {"copy c:\\autoexec.bat c:\\ro.txt", nullptr, "Access denied\r\n        0 file(s) copied\r\n"},
      {"del c:\\ro.txt", nullptr, "Access denied\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.command ? c.command : "a DOS service");
    reset();
    const HostFile before = host_file(ro);
    out.clear();
    if (*c.command) {
      EXPECT_EQ(platform::run_command(c.command), 1);
    } else {
      EXPECT_FALSE(c.service());
    }
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(test_support::read_file(ro), "kept\r\n");
    EXPECT_EQ(host_file(ro).inode, before.inode);
    EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
  }
  reset();
  int h = platform::file_open("c:\\ro.txt", "r");
  EXPECT_EQ(lines(h), "kept\n|");
  platform::file_close(h);
  EXPECT_EQ(platform::run_command("copy c:\\ro.txt c:\\copy.txt>NUL"), 0);
  EXPECT_TRUE(platform::file_rename("c:\\ro.txt", "c:\\moved.txt"));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "MOVED.TXT"), "kept\r\n");
}

// A file read arrives in chunks: its size does not matter, and the text-mode
// rules hold across the chunks' edges.
TEST_F(DosTest, LargeFilesAreReadAPieceAtATime) {
  const std::filesystem::path big = pc.current_dir() / "BIG.TXT";
  {
    std::string start = "12,\r\n";
    start += std::string(65536 - start.size() - 1, 'x') + "\r\nafter\r";  // CR LF across the first edge
    test_support::write_file(big, start);
  }
  ASSERT_EQ(::truncate(big.c_str(), off_t{1} << 30), 0);  // a gigabyte, nearly all hole
  int h = platform::file_open("big.txt", "r");
  ASSERT_NE(h, platform::no_file);
  char buf[80];
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "12,\n");
  int n;
  std::size_t xs = 0;
  while ((n = platform::file_read_chars(h, buf, sizeof buf)) == 79) xs += 79;
  xs += static_cast<std::size_t>(n);
  EXPECT_EQ(xs, 65536 - 5 - 1 + 1u) << "the x run and its line end";
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), 79);
  EXPECT_EQ(std::string(buf, 7), std::string("after\r") + '\0') << "a lone CR stays, the hole reads as NUL bytes";
  EXPECT_TRUE(platform::file_close(h));
}

}  // namespace
}  // namespace emu
