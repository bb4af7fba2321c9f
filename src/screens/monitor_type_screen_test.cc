/*
 * Runs the whole program on an emulated machine, drives it with key scripts and checks what the
 * Monitor Type screen leaves behind. Each test first puts a type and a refresh configuration into
 * the graphics controller with hold, then calls pc.run, and afterwards reads registers, screen
 * cells, AUTOEXEC.BAT or the port trace. Scripts that stop early leave the screen open for
 * inspection, and the run then ends with kExitKeysExhausted. The last test repeats one path with a
 * different heap allocation failing each time.
 */
#include "screens/monitor_type_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/monitor_type.h"
#include "emu/frame.h"
#include "emu/heap.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "harness/testing/test_pc.h"

namespace {

using Block = emu::Q5820::Block;

// The start of the line that the program puts into AUTOEXEC.BAT; the tests append the expected M
// parameter.
const std::string kProgramLine = "C:\\VTU\\VTU.EXE";

// Each key is followed by a space, so the result can be joined directly to the next key: DOWN
// twice gives "DOWN DOWN ".
std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key + " ";
  return s;
}

// The whole program in its interactive mode on a machine that holds a
// Monitor Type and a refresh configuration. The main menu's first row leads
// here; keys then drive the screen.
class MonitorTypeScreenTest : public ::testing::Test {
 protected:
  // Must come before pc.run, since the program reads these registers as it starts. The type goes
  // into the high nibble of GC 12h and the two low memory bits are kept: type 3 with memory bits 3
  // gives 33h. In gc13, x3 starts at bit 0, x2 at bit 2, x1 at bit 4 and x4 at bit 6, so 5Ah holds
  // x1 = 1, x2 = 2, x3 = 2, x4 = 1.
  void hold(int type, uint8_t gc13) {
    uint8_t memory = pc.machine().vga().reg(Block::kGc, 0x12) & 0x03;
    pc.machine().vga().set_reg(Block::kGc, 0x12, static_cast<uint8_t>((type << 4) | memory));
    pc.machine().vga().set_reg(Block::kGc, 0x13, gc13);
  }
  int type() { return pc.machine().vga().reg(Block::kGc, 0x12) >> 4; }
  uint8_t gc13() { return pc.machine().vga().reg(Block::kGc, 0x13); }
  // Takes column and row counted from 1 on an 80-column screen: (4, 10) is cell 9 * 80 + 3 = 723.
  // The high byte is the attribute, the low byte the character.
  uint16_t cell(int col, int row) {
    return pc.machine().render().cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
  }
  // Renders once for the whole string; the cast drops the attribute byte.
  std::string text(int col, int row, int length) {
    emu::Frame f = pc.machine().render();
    std::string s;
    for (int i = 0; i < length; ++i)
      s += static_cast<char>(f.cells[static_cast<std::size_t>((row - 1) * 80 + col - 1 + i)]);
    return s;
  }
  // Without a line end, find gives npos and the whole file is returned.
  std::string first_line() {
    std::string all = pc.read_c("AUTOEXEC.BAT");
    return all.substr(0, all.find("\r\n"));
  }

  harness::TestPc pc;
};

TEST_F(MonitorTypeScreenTest, ChoosingARowWritesItsTypeAndPreset) {
  struct Case {
    const char* name;
    int start_type;
    std::string keys;
    int type;
    uint8_t gc13;
  };
  // The highlight starts on the held type, so from type 3 two DOWNs reach VESA, type 5. The preset
  // 42h of Extended VESA is x4 = 1 (60Hz) plus x3 = 2 (72Hz).
  const Case cases[] = {
      {"VESA", 3, "ENTER DOWN DOWN ENTER", 5, 0x02},
      {"VGA", 3, "ENTER UP UP ENTER", 1, 0x00},
      {"8514 from Multifrequency", 4, "ENTER UP UP ENTER", 2, 0x00},
      {"Extended VESA", 1, "ENTER " + repeat("DOWN", 5) + "ENTER", 6, 0x42},
      {"Multi_Scan with ENTER at once", 3, "ENTER ENTER", 3, 0x00},
      {"HOME from Extended VESA", 6, "ENTER HOME ENTER", 1, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 5Ah differs from every expected preset, so a missing write of GC 13h would show.
    hold(c.start_type, 0x5A);
    // The last ESC leaves the main menu and n declines the change to AUTOEXEC.BAT.
    EXPECT_EQ(pc.run({}, c.keys + " ESC n"), 0);
    EXPECT_EQ(type(), c.type);
    EXPECT_EQ(gc13(), c.gc13);
    EXPECT_EQ(pc.machine().vga().reg(Block::kGc, 0x12) & 0x03, 0x03);  // memory bits kept
    // The record now shows what the controller holds.
    EXPECT_EQ(vtu::encode_refresh(*vtu::advanced_refresh), c.gc13);
  }
}

TEST_F(MonitorTypeScreenTest, EnterDownDownEnterOnType3RecordsVesaInAutoexec) {
  hold(3, 0x00);
  EXPECT_EQ(pc.run({}, "ENTER DOWN DOWN ENTER ESC y"), 0);
  EXPECT_EQ(type(), 5);
  EXPECT_EQ(gc13(), 0x02);
  EXPECT_EQ(first_line(), kProgramLine + " M5");
}

TEST_F(MonitorTypeScreenTest, AdvancedLetsEachResolutionChooseItsRefresh) {
  // From type 3, four DOWNs lead to Advanced; from type 4 three are enough and the fourth finds
  // the highlight on the last row already. SPACE dismisses the warning.
  const std::string advanced = "ENTER " + repeat("DOWN", 4) + "ENTER SPACE ";
  struct Case {
    const char* name;
    int start_type;
    uint8_t start_gc13;
    std::string keys;  // from the resolution submenu on
    int type;
    uint8_t gc13;
    std::string line;
  };
  // In "every resolution" each ENTER pair opens a table and takes a row, and the resolution
  // submenu keeps its place in between. The rows taken are 1, 2, 2 and 1, which GC 13h holds as
  // 10h + 08h + 02h + 40h = 5Ah.
  const Case cases[] = {
      {"1024x768 at 72 Hz", 3, 0x00, "DOWN DOWN ENTER DOWN DOWN ENTER ESC ESC", 7, 0x02, " M7,0,0,2,0"},
      {"nothing changed keeps the choices read at start", 4, 0x16, "ESC ESC", 7, 0x16, " M7,1,1,2,0"},
      {"ESC in a refresh submenu keeps its choice", 4, 0x16, "DOWN ENTER DOWN ESC ESC ESC", 7, 0x16, " M7,1,1,2,0"},
      {"every resolution", 3, 0x00,
       "ENTER DOWN ENTER DOWN ENTER END ENTER DOWN ENTER END UP DOWN ENTER DOWN ENTER DOWN ENTER "
       "ESC ESC",
       7, 0x5A, " M7,1,2,2,1"},
      {"then VESA: the visit has no effect", 3, 0x00, "DOWN DOWN ENTER END ENTER ESC UP UP ENTER", 5, 0x02, " M5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold(c.start_type, c.start_gc13);
    // Written afresh because the previous case's y recorded a line; the comparison below covers
    // the whole file, with the new line in front of the old text.
    pc.write_c("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    EXPECT_EQ(pc.run({}, advanced + c.keys + " ESC y"), 0);
    EXPECT_EQ(type(), c.type);
    EXPECT_EQ(gc13(), c.gc13);
    EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kProgramLine + c.line + "\r\n@ECHO OFF\r\n");
  }
}

// The DOWNs move the highlight only, so type 4 stays. Its refresh choices don't: 16h (x1 = 1, x2 =
// 1, x3 = 2) gives way to the preset 01h, 1024x768 at 60Hz.
TEST_F(MonitorTypeScreenTest, EscWithoutAdvancedWritesBackTheHeldTypeAndItsPreset) {
  hold(4, 0x16);
  EXPECT_EQ(pc.run({}, "ENTER DOWN DOWN ESC ESC n"), 0);
  EXPECT_EQ(type(), 4);
  EXPECT_EQ(gc13(), 0x01);
  EXPECT_EQ(vtu::advanced_refresh->x3, 1);
}

// Leaving the list writes GC 12h, then GC 13h, then reads GC 13h back, each
// after a single write of 03h to GC FFh; ESC reads GC 12h first through the
// access already open. A doubled access write before GC 12h was a fault.
TEST_F(MonitorTypeScreenTest, LeavingTheListWritesTheRegistersInOrderWithOneUnlockEach) {
  // Port 3CEh selects a graphics-controller register and 3CFh carries its data.
  const std::vector<std::string> unlock = {"out8 03CE FF", "out8 03CF 03"};
  // The first pair writes 13h to GC 12h, type 1 in the high nibble with the memory bits 3.
  const std::vector<std::string> write_tail = {"out8 03CE 12", "out8 03CF 13", "out8 03CE FF", "out8 03CF 03",
                                               "out8 03CE 13", "out8 03CF 00", "out8 03CE FF", "out8 03CF 03",
                                               "out8 03CE 13", "in8 03CF 00"};
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> head;  // what comes before the write of GC 12h
  };
  std::vector<std::string> enter_head = unlock;
  // GC 12h is read before it is written, which is how its memory bits survive.
  enter_head.insert(enter_head.end(), {"out8 03CE 12", "in8 03CF 13"});
  std::vector<std::string> esc_head = {"out8 03CE 12", "in8 03CF 13"};
  // ESC adds one more read of GC 12h in front, with no access write of its own.
  esc_head.insert(esc_head.end(), enter_head.begin(), enter_head.end());
  const Case cases[] = {
      {"ENTER on VGA", "ENTER HOME ENTER", enter_head},
      {"ESC without Advanced", "ENTER ESC", esc_head},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold(1, 0x00);
    pc.run({}, c.keys);
    std::vector<std::string> gc;  // the graphics-controller port accesses only
    for (const std::string& line : pc.trace())
      if (line.find(" 03CE ") != std::string::npos || line.find(" 03CF ") != std::string::npos) gc.push_back(line);
    std::vector<std::string> expected = c.head;
    expected.insert(expected.end(), write_tail.begin(), write_tail.end());
    // Must hold before the subtraction below, which would otherwise reach before the start of gc.
    ASSERT_GE(gc.size(), expected.size());
    // Only the tail is compared, as start-up uses the same ports. Both scripts run out in the main
    // menu, so the accesses made on leaving the list are the last ones.
    std::vector<std::string> last(gc.end() - static_cast<long>(expected.size()), gc.end());
    EXPECT_EQ(last, expected);
  }
}

TEST_F(MonitorTypeScreenTest, TheListOpensOnTheCurrentTypeWithItsHeaderAndTitle) {
  struct Case {
    int type;  // 0: no type set at start-up
    int row;   // screen row of the highlight
  };
  // The highlight is on row 6 + type, so type 4 gives row 10. Type 0 gives row 9, the Multi_Scan
  // row.
  for (Case c : {Case{4, 10}, Case{0, 9}, Case{7, 13}, Case{1, 7}}) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    hold(c.type, 0x00);
    EXPECT_EQ(pc.run({}, "ENTER"), harness::kExitKeysExhausted);
    EXPECT_EQ(text(34, 4, 12), "MONITOR TYPE");
    EXPECT_EQ(text(3, 5, 72), "  Monitor Type   (640x480)     (800x600)     (1024x768)    (1280x1024)  ");
    EXPECT_EQ(text(4, 7, 73), "      VGA       60Hz/31.5KHz      x               x            x         ");
    EXPECT_EQ(text(4, 13, 12), "   Advanced ");
    EXPECT_EQ(text(3, 14, 8), "==End== ");
    for (int row = 7; row <= 13; ++row) {
      // 70h is the highlight, black on light grey; 2Fh is white on green.
      EXPECT_EQ(cell(4, row) >> 8, row == c.row ? 0x70 : 0x2F) << "row " << row;
    }
    EXPECT_EQ(cell(79, 8) >> 8, 0x17);  // the list window's shadow
    EXPECT_EQ(cell(5, 16) >> 8, 0x17);
  }
}

// With no type held, the list opens on Multi_Scan, and ENTER at once turns that default into a
// recorded type 3.
TEST_F(MonitorTypeScreenTest, NoTypeAtStartUpRecordsMultiScan) {
  hold(0, 0x00);
  EXPECT_EQ(pc.run({}, "ENTER ENTER ESC y"), 0);
  EXPECT_EQ(type(), 3);
  EXPECT_EQ(first_line(), kProgramLine + " M3");
}

TEST_F(MonitorTypeScreenTest, AdvancedRingsTheBellAndWarnsInYellowOnRed) {
  hold(3, 0x00);
  int bells = 0;
  pc.machine().on_bell = [&bells] { ++bells; };
  EXPECT_EQ(pc.run({}, "ENTER " + repeat("DOWN", 4) + "ENTER"), harness::kExitKeysExhausted);
  pc.machine().on_bell = nullptr;
  EXPECT_EQ(bells, 1);
  emu::Frame f = pc.machine().render();
  EXPECT_EQ(f.mode, 0x03);  // the text screen stays in its mode
  EXPECT_EQ(text(7, 17, 65), " Please confirm that your selection in Advanced Monitor Type will");
  // 4Eh is background 4, red, with foreground 14, yellow.
  EXPECT_EQ(cell(8, 17) >> 8, 0x4E);
  EXPECT_EQ(text(7, 18, 65), " not damage your monitor. We will not take any responsibility for");
  EXPECT_EQ(text(7, 19, 16), " your selection.");
  // The warning has two line feeds after "your selection.", which leaves row 20 blank.
  EXPECT_EQ(text(7, 21, 31), " Press any key to continue ....");
  // The frame's upper left corner, one cell outside the window's own corner at column 7, row 17;
  // it is white on red, unlike the text.
  EXPECT_EQ(cell(6, 16), 0x4FC9);
  EXPECT_EQ(text(4, 13, 12), "   Advanced ");  // the list stays under the warning
}

TEST_F(MonitorTypeScreenTest, SubmenusOpenOnTheirCurrentChoice) {
  hold(7, 0x08);  // x2 = 2: 800x600 at 72 Hz
  // Type 7 is held, so the list opens on Advanced and the second ENTER needs no DOWN before it.
  EXPECT_EQ(pc.run({}, "ENTER ENTER SPACE DOWN ENTER"), harness::kExitKeysExhausted);
  EXPECT_EQ(text(19, 18, 12), "  640x480   ");
  EXPECT_EQ(cell(19, 19) >> 8, 0x70);  // 800x600 chosen in the resolution submenu
  EXPECT_EQ(text(46, 18, 10), "  1. 56Hz ");
  EXPECT_EQ(text(46, 20, 10), "  3. 72Hz ");
  EXPECT_EQ(cell(46, 18) >> 8, 0x2F);
  // Row 18 + 2, the third entry of the 800x600 table.
  EXPECT_EQ(cell(46, 20) >> 8, 0x70);
  EXPECT_EQ(text(45, 22, 8), "==End== ");
  EXPECT_EQ(cell(62, 20) >> 8, 0x17);  // the refresh submenu's shadow over the list
}

// A first run without failures counts the allocations on the path; then the path is run once for
// each of them with that one failing.
TEST_F(MonitorTypeScreenTest, AHeapThatFailsNeverCrashesTheScreen) {
  const std::string keys = "ENTER " + repeat("DOWN", 4) + "ENTER SPACE ENTER ESC ESC ESC ESC";
  hold(3, 0x00);
  pc.machine().heap().reset_count();
  ASSERT_EQ(pc.run({"/NA"}, keys), 0);
  const unsigned allocations = pc.machine().heap().count();
  ASSERT_GE(allocations, 12u);  // every window and menu of the path, and their saved cells
  for (unsigned n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    hold(3, 0x00);
    // Start the count again so that n is counted from the beginning of this run.
    pc.machine().heap().reset_count();
    pc.machine().heap().fail_nth(n);
    int status = pc.run({"/NA"}, keys);
    pc.machine().heap().fail_nth(0);
    // When a window or menu is missing, the remaining keys can land elsewhere and run out early,
    // so both endings are accepted.
    EXPECT_TRUE(status == 0 || status == harness::kExitKeysExhausted) << status;
  }
}

}  // namespace
