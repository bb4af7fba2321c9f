// The DOS file services: handles, text-mode reads and writes, failures on
// request and on a full disk, rename and delete, the trace, standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/testing/dos_fixture.h"

namespace emu::testing {
namespace {

// Writing turns each line feed into CR LF and reading turns the pair back. The host file is
// checked as raw bytes, so the conversion on the way out is tested separately from the one on the
// way in.
TEST_F(DosTest, TextModeTurnsLineEndsAndStopsAtCtrlZ) {
  int h = platform::file_open("c:\\t.txt", "w");
  ASSERT_TRUE(platform::file_write(h, "one\ntwo\n\nlast"));
  ASSERT_TRUE(platform::file_close(h));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "T.TXT"), "one\r\ntwo\r\n\r\nlast");

  // The literal is split after \x1A because a hex escape takes in all the hex digits that follow
  // it: joined up, the "af" of "after" would become part of the escape.
  test_support::write_file(pc.drive_c() / "R.TXT",
                           "a\r\nb\rc\r\n\r\nend\x1A"
                           "after\r\n");
  h = platform::file_open("c:\\r.txt", "r");
  // The joined text has a bar after each piece read. "end" comes without a line feed because the
  // 1Ah byte, not a line end, stops it.
  EXPECT_EQ(lines(h), "a\n|b\rc\n|\n|end|");  // a lone CR stays
  char buf[8] = "keep";
  // The stop at 1Ah lasts: a further read fails too, and "after" is not delivered.
  EXPECT_FALSE(platform::file_read_line(h, buf, sizeof buf));
  EXPECT_TRUE(platform::file_close(h));
}

TEST_F(DosTest, LongLinesComeInPiecesLikeFgets) {
  std::string line(100, 'x');
  // A name with no drive and no leading backslash is looked up in the current directory, so the
  // host file is put there and not on drive C.
  test_support::write_file(pc.current_dir() / "LONG.TXT", line + "\r\n" + "yy\r\n");
  int h = platform::file_open("long.txt", "r");
  std::vector<std::string> pieces;
  char buf[80];
  while (platform::file_read_line(h, buf, sizeof buf)) pieces.emplace_back(buf);
  platform::file_close(h);
  // A buffer of 80 holds 79 characters and the closing NUL. The 100 x's therefore come as 79, then
  // 21 with the line feed, and the next line starts a piece of its own.
  EXPECT_EQ(pieces, (std::vector<std::string>{std::string(79, 'x'), std::string(21, 'x') + "\n", "yy\n"}));
  // Exactly size - 1 characters, then the line end alone.
  test_support::write_file(pc.current_dir() / "EXACT.TXT", "abc\r\n");
  h = platform::file_open("exact.txt", "r");
  EXPECT_EQ(lines(h, 4), "abc|\n|");
  platform::file_close(h);
}

// A served file reads from memory in place of the host file of its name,
// which stays as it was: not read, written, renamed or deleted.
TEST_F(DosTest, AServedFileHidesTheHostFileOfItsName) {
  // The host file gets a number the served text lacks, so the lines read show which of the two was
  // opened.
  test_support::write_file(pc.current_dir() / "vtu.log", "105,\r\n");
  pc.machine().dos().serve("VTU.LOG", "12,\r\n101,\r\n");
  int h = platform::file_open("vtu.log", "r");
  EXPECT_EQ(lines(h), "12,\n|101,\n|");
  EXPECT_TRUE(platform::file_close(h));
  EXPECT_TRUE(pc.machine().dos().exists("Vtu.Log"));
  EXPECT_EQ(platform::file_open("vtu.log", "w"), -1);
  EXPECT_FALSE(pc.machine().dos().remove("vtu.log"));
  EXPECT_FALSE(pc.machine().dos().rename("vtu.log", "other.log"));
  EXPECT_EQ(test_support::read_file(pc.current_dir() / "vtu.log"), "105,\r\n");
  // A rename that reached the host would have made its new name in upper case, hence the check for
  // OTHER.LOG.
  EXPECT_FALSE(std::filesystem::exists(pc.current_dir() / "OTHER.LOG"));
  // Other names are the host's as before; the folder needs no vtu.log at all.
  std::filesystem::remove(pc.current_dir() / "vtu.log");
  h = platform::file_open("VTU.LOG", "r");
  EXPECT_EQ(lines(h), "12,\n|101,\n|");
  platform::file_close(h);
  // A name one letter short of the served one must not match it.
  EXPECT_EQ(platform::file_open("vtu.lo", "r"), -1);
}

TEST_F(DosTest, CharacterCountsCarryNulBytesBothWays) {
  using namespace std::string_literals;
  int h = platform::file_open("c:\\zero.txt", "w");
  // The s suffix builds a std::string of all 6 characters; from a plain char pointer it would end
  // at the first NUL.
  const std::string text = "a\0b\nc\0"s;
  EXPECT_TRUE(platform::file_write_chars(h, text.data(), static_cast<int>(text.size())));
  EXPECT_TRUE(platform::file_close(h));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "ZERO.TXT"), "a\0b\r\nc\0"s);
  h = platform::file_open("c:\\zero.txt", "r");
  char buf[80];
  // A counted read still ends after a line feed: a, NUL, b and the converted line end make 4,
  // although the buffer has room for more.
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "a\0b\n"s);
  // A size of 3 leaves room for 2 characters beside the closing NUL, just what remains of the
  // file.
  EXPECT_EQ(platform::file_read_chars(h, buf, 3), 2);  // the rest, within the buffer
  EXPECT_EQ(std::string(buf, 2), "c\0"s);
  // The end of the file is -1 here, not 0, and does not count as an error.
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), -1);
  EXPECT_FALSE(platform::file_error(h));
  platform::file_close(h);
}

TEST_F(DosTest, DevicesAndHandles) {
  int a = platform::file_open("nul", "w");
  int b = platform::file_open("c:\\x.txt", "w");
  // The first handle given out is 5, and the null device takes one like a file does.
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
  // PRN and AUX are recognized as devices, but opening them fails.
  EXPECT_EQ(platform::file_open("prn", "w"), platform::kNoFile);
  EXPECT_EQ(platform::file_open("c:\\aux", "w"), platform::kNoFile);
  EXPECT_EQ(platform::file_open("c:\\missing.txt", "r"), platform::kNoFile);
  EXPECT_EQ(platform::file_open("c:\\sub", "r"), platform::kNoFile);  // a directory
  // The file exists, so it is the mode "a" that is refused.
  EXPECT_EQ(platform::file_open("c:\\x.txt", "a"), platform::kNoFile);
  EXPECT_FALSE(platform::file_close(42));
  EXPECT_FALSE(platform::file_write(42, "x"));
  EXPECT_FALSE(platform::file_read_line(b, buf, sizeof buf));  // opened for writing
}

TEST_F(DosTest, FailuresOnRequestAndAFullDisk) {
  std::vector<std::string> ops;
  // The hook is given each operation as text, the file name spelled as the caller wrote it, and
  // makes the operation fail by returning true.
  pc.machine().dos().fail_if = [&](std::string_view op) {
    ops.emplace_back(op);
    return op == "open c:\\autoexec.vtu r" || op == "write 6";
  };
  EXPECT_EQ(platform::file_open("c:\\autoexec.vtu", "r"), platform::kNoFile);
  // The refused open before this used up no handle, so the two files get 5 and 6 and the "write 6"
  // rule hits the second one.
  int h5 = platform::file_open("c:\\a.txt", "w");
  int h6 = platform::file_open("c:\\b.txt", "w");
  EXPECT_TRUE(platform::file_write(h5, "ok"));
  EXPECT_FALSE(platform::file_write(h6, "lost"));
  EXPECT_TRUE(platform::file_close(h5));
  EXPECT_FALSE(platform::file_close(h6));  // the failed write is reported again
  EXPECT_EQ(ops, (std::vector<std::string>{"open c:\\autoexec.vtu r", "open c:\\a.txt w", "open c:\\b.txt w", "write 5",
                                           "write 6", "close 5", "close 6"}));
  ops.clear();
  pc.machine().dos().fail_if = [&](std::string_view op) {
    ops.emplace_back(op);
    return true;
  };
  EXPECT_FALSE(platform::file_rename("c:\\a.txt", "c:\\c.txt"));
  EXPECT_FALSE(platform::file_delete("c:\\a.txt"));
  EXPECT_EQ(platform::run_command("copy c:\\a.txt c:\\d.txt>NUL"), 1);
  EXPECT_EQ(platform::run_command("del c:\\a.txt>NUL"), 1);
  // A copy asks the hook once, as a whole, with no open, read or write of its own. The del command
  // asks with the same text as file_delete, and the redirection is not part of either.
  EXPECT_EQ(ops, (std::vector<std::string>{"rename c:\\a.txt c:\\c.txt", "delete c:\\a.txt", "copy c:\\a.txt c:\\d.txt",
                                           "delete c:\\a.txt"}));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "A.TXT"), "ok");
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "D.TXT"));
  // The hook refuses every operation and would make the disk-full steps below fail at the open.
  pc.machine().dos().fail_if = nullptr;

  pc.machine().dos().set_free_bytes(10);
  int h = platform::file_open("c:\\full.txt", "w");
  EXPECT_TRUE(platform::file_write(h, "1234\n"));   // 6 bytes on the disk
  EXPECT_FALSE(platform::file_write(h, "5678\n"));  // 4 of 6 fit
  EXPECT_FALSE(platform::file_close(h));
  // Of the 10 free bytes the first line takes 6 with its CR LF. The second needs 6 but gets 4, so
  // its digits are kept and its line end is lost.
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "FULL.TXT"), "1234\r\n5678");
}

// A false read is the end of the file unless file_error says otherwise.
TEST_F(DosTest, FileErrorTellsAFailedReadOrWriteFromTheEnd) {
  char buf[80];
  bool fail_reads = false;
  // rfind with position 0 tests for a prefix, so reads on any handle match. The flag is captured
  // by reference, which lets the test switch failures on and off without setting the hook again.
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
  // Injection is off again here, so the error still reported can only be left over from the
  // earlier read.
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
  // Getting 5 again shows that the close above gave its handle back even though it returned false.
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
  // Whatever was logged before this point is dropped, as the whole trace is compared below.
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
  // The read count is of characters delivered: "@ECHO OFF" and one line feed make 10, though the
  // line takes 11 bytes on disk. Failed operations are logged too.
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
  // The cursor counts from 0 while the text helper counts from 1: after the C in row 2, column 1,
  // the cursor stands at row 1, column 1.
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
  // From column 0 the two tabs lead to 8 and then 16, so 16 blanks come before the X. In the next
  // row "ab" ends at column 2 and its tab also leads to 8.
  EXPECT_EQ(pc.text(2, 1, 18), std::string(16, ' ') + "X ");
  EXPECT_EQ(pc.text(3, 1, 10), "ab      Y ");
  EXPECT_EQ(out, "\n\t\tX\nab\tY");  // the host gets the text as it was written
}

// A file read arrives in chunks: its size does not matter, and the text-mode
// rules hold across the chunks' edges.
TEST_F(DosTest, LargeFilesAreReadAPieceAtATime) {
  const std::filesystem::path big = pc.current_dir() / "BIG.TXT";
  {
    std::string start = "12,\r\n";
    // The first line takes 5 bytes and the x run 65530, which puts the CR at offset 65535 and its
    // LF at 65536.
    start += std::string(65536 - start.size() - 1, 'x') + "\r\nafter\r";  // CR LF across the first edge
    test_support::write_file(big, start);
  }
  ASSERT_EQ(::truncate(big.c_str(), off_t{1} << 30), 0);  // a gigabyte, nearly all hole
  int h = platform::file_open("big.txt", "r");
  ASSERT_NE(h, platform::kNoFile);
  char buf[80];
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "12,\n");
  int n;
  std::size_t xs = 0;
  while ((n = platform::file_read_chars(h, buf, sizeof buf)) == 79) xs += 79;
  // The loop stops at the first read that is not full: 829 reads of 79 make 65491, and this last
  // one adds 40, the line feed included.
  xs += static_cast<std::size_t>(n);
  // A CR LF pair missed at the chunk edge would leave the CR in and make the sum 65532 instead of
  // 65531.
  EXPECT_EQ(xs, 65536 - 5 - 1 + 1u) << "the x run and its line end";
  // Neither the lone CR nor the NUL bytes end a line, so this read fills the buffer.
  EXPECT_EQ(platform::file_read_chars(h, buf, sizeof buf), 79);
  EXPECT_EQ(std::string(buf, 7), std::string("after\r") + '\0') << "a lone CR stays, the hole reads as NUL bytes";
  EXPECT_TRUE(platform::file_close(h));
}

}  // namespace
}  // namespace emu::testing
