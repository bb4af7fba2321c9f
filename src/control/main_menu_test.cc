/*
 * Drives whole runs of the program on an emulated PC with scripts of key names, then checks the
 * rendered text screen, the GC registers and AUTOEXEC.BAT. A run returns kExitKeysExhausted when
 * it waits for a key after the script has ended, which lets a test look at a screen in mid-run; a
 * run that ends by itself returns 0. The fixture's PC keeps its registers and files between runs,
 * so later runs in a test build on earlier ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/program.h"
#include "emu/frame.h"
#include "emu/heap.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "harness/testing/test_pc.h"

namespace {

using Block = emu::Q5820::Block;

// Repeated here because main_menu.cc keeps its copies in an unnamed namespace; a change of wording
// has to be made in both.
const std::string kKeyHelp = "          HOME/END/UP/DOWN - CHANGE , ENTER - SELECT , ESC - BACK ";
const std::string kQuestion = " Do you want to modify AUTOEXEC.BAT ? (y/n)";

// The interactive mode of the whole program, driven by key scripts; a script
// that ends early leaves the screen as it was at that wait.
class MainMenuTest : public ::testing::Test {
 protected:
  // Columns and rows count from 1, so column 80 of row 25 is index 1999. The low byte is the
  // character and the high byte its attribute.
  uint16_t cell(const emu::Frame& f, int col, int row) {
    return f.cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
  }
  std::string text(const emu::Frame& f, int col, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(cell(f, col + i, row) & 0xFF);
    return s;
  }
  // The type goes into the upper four bits of GC 12h over a low half of 3: type 4 gives 43h.
  void hold(int type, uint8_t gc13) {
    pc.machine().vga().set_reg(Block::kGc, 0x12, static_cast<uint8_t>((type << 4) | 0x03));
    pc.machine().vga().set_reg(Block::kGc, 0x13, gc13);
  }

  harness::TestPc pc;
};

TEST_F(MainMenuTest, TheMainScreenShowsShadeBannerKeyHelpAndTheMenu) {
  ASSERT_EQ(pc.run({}, ""), harness::kExitKeysExhausted);
  emu::Frame f = pc.machine().render();
  ASSERT_TRUE(f.text);
  ASSERT_EQ(f.cols, 80);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool banner = row <= 5, help = row >= 21 && row <= 24;
      bool menu = row >= 9 && row <= 14 && col >= 9 && col <= 26;
      // The shadow is the menu frame moved two columns right and one row down. It keeps the
      // character B2h and turns attribute 1Fh into 17h.
      bool shadow = (row == 15 && col >= 11 && col <= 28) || ((col == 27 || col == 28) && row >= 10 && row <= 14);
      if (banner || help || menu) continue;
      ASSERT_EQ(cell(f, col, row), shadow ? 0x17B2 : 0x1FB2) << "column " << col << " row " << row;
    }
  }
  // The banner: a single-line frame over rows 1 to 5, yellow text on blue.
  EXPECT_EQ(cell(f, 1, 1), 0x1FDA);
  EXPECT_EQ(cell(f, 80, 1), 0x1FBF);
  EXPECT_EQ(cell(f, 1, 5), 0x1FC0);
  EXPECT_EQ(cell(f, 80, 5), 0x1FD9);
  EXPECT_EQ(cell(f, 40, 1), 0x1FC4);
  EXPECT_EQ(cell(f, 1, 3), 0x1FB3);
  EXPECT_EQ(text(f, 2, 2, 47), "               Norvane Mode Test Utility V 1.22");
  // Fifteen leading spaces from column 2 put the N in column 17.
  EXPECT_EQ(cell(f, 17, 2), 0x1E00 | 'N');
  EXPECT_EQ(text(f, 2, 3, 20), "                (C) ");
  EXPECT_EQ(cell(f, 2, 4), 0x1E20);
  // The key help over rows 21 to 24.
  EXPECT_EQ(cell(f, 1, 21), 0x1FDA);
  EXPECT_EQ(cell(f, 80, 24), 0x1FD9);
  EXPECT_EQ(text(f, 2, 22, static_cast<int>(kKeyHelp.size())), kKeyHelp);
  EXPECT_EQ(cell(f, 12, 22), 0x1E00 | 'H');
  // The menu: a double frame, white on green, the highlight black on grey.
  EXPECT_EQ(cell(f, 9, 9), 0x2FC9);
  EXPECT_EQ(cell(f, 26, 14), 0x2FBC);
  EXPECT_EQ(text(f, 11, 10, 12), "MONITOR TYPE");
  EXPECT_EQ(cell(f, 11, 10), 0x7000 | 'M');
  EXPECT_EQ(text(f, 11, 11, 12), "MODE TEST   ");
  EXPECT_EQ(cell(f, 11, 11), 0x2F00 | 'M');
  EXPECT_EQ(text(f, 10, 13, 8), "==End== ");
  EXPECT_FALSE(f.cursor_visible);
}

TEST_F(MainMenuTest, EscThenNChangesNothingAndClearsTheScreen) {
  hold(4, 0x16);
  const std::string autoexec = pc.read_c("AUTOEXEC.BAT");
  EXPECT_EQ(pc.run({}, "ESC n"), 0);
  EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0x12), 0x43);
  EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0x13), 0x16);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), autoexec);
  EXPECT_FALSE(std::filesystem::exists(pc.drive_c() / "AUTOEXEC.VTU"));
  emu::Frame f = pc.machine().render();
  // The attribute byte is left out of the comparison; the character alone shows that the screen is
  // blank.
  for (uint16_t c : f.cells) ASSERT_EQ(c & 0xFF, ' ');
}

TEST_F(MainMenuTest, NoAskLeavesAtOnceWithoutTheQuestion) {
  const std::string autoexec = pc.read_c("AUTOEXEC.BAT");
  EXPECT_EQ(pc.run({"/NA"}, "ESC"), 0);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), autoexec);
  EXPECT_EQ(pc.run({"/na"}, "ESC y"), 0);  // the "y" is never read
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), autoexec);
}

TEST_F(MainMenuTest, TheQuestionIgnoresEveryKeyButYAndN) {
  ASSERT_EQ(pc.run({}, "ESC x Q ENTER ESC F1 7"), harness::kExitKeysExhausted);
  emu::Frame f = pc.machine().render();
  EXPECT_EQ(text(f, 15, 10, static_cast<int>(kQuestion.size())), kQuestion);
  EXPECT_EQ(cell(f, 14, 9), 0x2FC9);
  EXPECT_TRUE(f.cursor_visible);
  // Window column 1 is screen column 15, so window column 45 is screen column 59, or 58 from 0.
  EXPECT_EQ(f.cursor_col, 58);  // column 45 of the question window, from 0
  EXPECT_EQ(f.cursor_row, 9);
  // The menu window is gone and its shadow removed.
  EXPECT_EQ(cell(f, 12, 12), 0x1FB2);
  EXPECT_EQ(cell(f, 27, 13), 0x1FB2);

  const std::string autoexec = pc.read_c("AUTOEXEC.BAT");
  EXPECT_EQ(pc.run({}, "ESC x N"), 0);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), autoexec);
  EXPECT_EQ(pc.run({}, "ESC x Y"), 0);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), "C:\\VTU\\VTU.EXE M3\r\n" + autoexec);
}

TEST_F(MainMenuTest, TheAnswerRecordsTheTypeCurrentAtTheEnd) {
  hold(6, 0x42);
  EXPECT_EQ(pc.run({}, "ESC y"), 0);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT").substr(0, 19), "C:\\VTU\\VTU.EXE M6\r\n");
  hold(7, 0x5A);
  EXPECT_EQ(pc.run({}, "ESC y"), 0);
  // 5Ah splits into 40h + 10h + 08h + 02h, the fields x4 = 1, x1 = 1, x2 = 2 and x3 = 2.
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT").substr(0, 27), "C:\\VTU\\VTU.EXE M7,1,2,2,1\r\n");
}

TEST_F(MainMenuTest, TheMenuComesBackWithItsHighlightOnTheLastChoice) {
  ASSERT_EQ(pc.run({}, "ENTER ESC"), harness::kExitKeysExhausted);
  emu::Frame f = pc.machine().render();
  EXPECT_EQ(cell(f, 11, 10), 0x7000 | 'M');
  EXPECT_EQ(cell(f, 11, 11), 0x2F00 | 'M');
  EXPECT_EQ(cell(f, 27, 12), 0x17B2);  // the shadow is drawn again
  // The Monitor Type screen took its window down again.
  EXPECT_EQ(cell(f, 40, 6), 0x1FB2);
  EXPECT_EQ(cell(f, 50, 16), 0x1FB2);
}

TEST_F(MainMenuTest, TheDoubleByteEnvironmentUsesTextMode02) {
  emu::Straps straps;
  straps.codepage = 932;
  // The code page is fixed when the PC is built, so this test makes its own instead of using the
  // fixture's.
  harness::TestPc dbcs(straps);
  ASSERT_EQ(dbcs.run({}, ""), harness::kExitKeysExhausted);
  EXPECT_EQ(dbcs.machine().render().mode, 0x02);
  EXPECT_EQ(dbcs.run({"/NA"}, "ESC"), 0);
  EXPECT_EQ(dbcs.machine().render().mode, 0x03);
}

TEST_F(MainMenuTest, AnyFailingAllocationLeavesTheProgramRunning) {
  const std::string autoexec = pc.read_c("AUTOEXEC.BAT");
  pc.machine().heap().reset_count();
  ASSERT_EQ(pc.run({}, "ENTER ESC ESC n"), 0);
  const unsigned allocations = pc.machine().heap().count();
  ASSERT_GE(allocations, 8u);
  // One run per allocation counted above, with a different one failing each time. The count comes
  // from an undisturbed run with the same keys.
  for (unsigned n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    pc.machine().heap().reset_count();
    pc.machine().heap().fail_nth(n);
    int status = pc.run({}, "ENTER ESC ESC n");
    pc.machine().heap().fail_nth(0);
    // A window or menu that could not be made can change which keys are consumed, so running out
    // of keys is accepted too.
    EXPECT_TRUE(status == 0 || status == harness::kExitKeysExhausted) << status;
    EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), autoexec);
  }
  pc.machine().heap().fail_all(true);
  // With all allocations failing the menu ends without reading a key, so the single n answers the
  // question.
  EXPECT_EQ(pc.run({}, "n"), 0);
  pc.machine().heap().fail_all(false);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), autoexec);
}

}  // namespace
