// The command interpreter: COPY, DEL and CLS, their messages and statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/console.h"
#include "emu/testing/dos_fixture.h"

namespace emu::testing {
namespace {

TEST_F(DosTest, CopyMakesAByteForByteCopy) {
  std::string bytes =
      "line\r\n\x1A\x00\xFF"
      "tail";
  bytes[7] = '\0';
  test_support::write_file(pc.drive_c() / "AUTOEXEC.BAT", bytes);
  // run_command cuts the line at the first '>' before splitting it into words, so NUL needs no
  // blank around it and the count message is dropped.
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu>NUL"), 0);
  // COPY moves raw host bytes; the CR LF and Ctrl-Z handling of text reads plays no part.
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.VTU"), bytes);
  EXPECT_EQ(out, "");
  // Runs of blanks separate words, and a name without a drive lands in the current directory, in
  // upper case.
  EXPECT_EQ(platform::run_command("  COPY   c:\\autoexec.bat    vtu.bak  "), 0);
  EXPECT_EQ(test_support::read_file(pc.current_dir() / "VTU.BAK"), bytes);
  EXPECT_EQ(out, "        1 file(s) copied\r\n");
}

// The devices copy as files: CON shows what it is given, NUL swallows it and
// reads as an empty file.
TEST_F(DosTest, CopyToAndFromTheDevices) {
  // The file's text goes through std_write while it is read, so it comes before the count message.
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat con"), 0);
  EXPECT_EQ(out, "@ECHO OFF\r\n        1 file(s) copied\r\n");
  EXPECT_EQ(pc.text(1, 1, 10), "@ECHO OFF ");
  out.clear();
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat NUL"), 0);
  EXPECT_EQ(out, "        1 file(s) copied\r\n");
  out.clear();
  test_support::write_file(pc.drive_c() / "FULL.TXT", "data");
  // NUL gives no source descriptor, so nothing is read, yet opening the target still empties it
  // and the copy counts as a success.
  EXPECT_EQ(platform::run_command("copy nul c:\\full.txt"), 0);
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "FULL.TXT"), "");
  EXPECT_EQ(out, "        1 file(s) copied\r\n");
}

TEST_F(DosTest, CommandInterpreterMessagesAndStatus) {
  struct Case {
    const char* command;
    int status;
    const char* output;
  };
  // Surplus arguments are reported by the first one: COPY takes two, so of four the third,
  // c:\y.bat, is named. Copying onto itself is detected by device and inode, not by spelling.
  const Case cases[] = {
      {"copy c:\\nothing.bat c:\\x.bat", 1, "File not found - c:\\nothing.bat\r\n        0 file(s) copied\r\n"},
      {"copy c:\\nothing.bat c:\\x.bat >NUL", 1, ""},
      {"copy c:\\nothing.bat c:\\x.bat > nul", 1, ""},
      {"copy c:\\autoexec.bat", 1, "Required parameter missing\r\n"},
      {"copy c:\\autoexec.bat c:\\x.bat c:\\y.bat c:\\z.bat", 1, "Too many parameters - c:\\y.bat\r\n"},
      {"del", 1, "Required parameter missing\r\n"},
      {"DEL c:\\autoexec.bat c:\\x.bat", 1, "Too many parameters - c:\\x.bat\r\n"},
      {"copy c:\\autoexec.bat C:\\AUTOEXEC.BAT", 1,
       "File cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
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
  // The refusal has to come before the target is opened for writing, since that open truncates it.
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\n");  // not emptied by the copy onto itself
  test_support::write_file(pc.drive_c() / "AUTOEXEC.TMP", "x");
  out.clear();
  EXPECT_EQ(platform::run_command("DeL C:\\Autoexec.Tmp>nul"), 0);
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.TMP"));
  EXPECT_EQ(out, "");
}

TEST_F(DosTest, CopyOnAFullDiskLeavesNoHalfFile) {
  test_support::write_file(pc.drive_c() / "AUTOEXEC.BAT", std::string(100, 'x'));
  // The 100 bytes arrive in one read and are cut to the 50 that fit; the short copy is then
  // unlinked.
  pc.machine().dos().set_free_bytes(50);
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu"), 1);
  EXPECT_EQ(out, "Insufficient disk space\r\n        0 file(s) copied\r\n");
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.VTU"));
  // This refusal comes before the target is created. Lifting the limit leaves the hook as the only
  // cause of failure.
  pc.machine().dos().fail_if = [](std::string_view op) { return op.substr(0, 5) == "copy "; };
  pc.machine().dos().set_free_bytes(std::nullopt);
  EXPECT_EQ(platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu>NUL"), 1);
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.VTU"));
}

TEST_F(DosTest, ClsBlanksTheScreenAndHomesTheCursor) {
  platform::std_write("some text\r\nmore");
  // CLS passes attribute 0x07 itself, so this colour must not show: 0x0720 is attribute 07 with a
  // space (20h).
  pc.machine().console().text_color(14);
  EXPECT_EQ(platform::run_command("CLS"), 0);
  // Samples rows 1, 13 and 25 at both edge columns, 1 and 80.
  for (int row = 1; row <= 25; row += 12) {
    for (int col = 1; col <= 80; col += 79) EXPECT_EQ(pc.cell(col, row), 0x0720) << col << "," << row;
  }
  EXPECT_EQ(pc.cell(3, 1), 0x0720);
  EXPECT_EQ(pc.machine().bios().state().cursor_col, 0);
  EXPECT_EQ(pc.machine().bios().state().cursor_row, 0);
  // The command is traced last, after its work and output.
  std::vector<std::string> t = pc.machine().trace().lines();
  EXPECT_EQ(t.back(), "cmd \"CLS\" -> 0");
}

}  // namespace
}  // namespace emu::testing
