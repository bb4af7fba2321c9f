#include "screens/mode_test_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "common/program_values.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"

namespace vtu {
namespace {

// The modes of rows 15-32 that are enabled, as hexadecimal numbers.
std::string enabled_extended_modes() {
  std::string list;
  for (int row = 15; row < kModeListRows; ++row) {
    if (!ModeList[row].enabled) continue;
    char text[8];
    std::snprintf(text, sizeof text, "%X", mode_of_text(ModeList[row].text));
    if (!list.empty()) list += ' ';
    list += text;
  }
  return list;
}

class ModeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_mode_list();
    reset_chip_state();
    reset_monitor_state();
  }
  void TearDown() override {
    reset_mode_list();
    reset_chip_state();
    reset_monitor_state();
  }
};

TEST_F(ModeListTest, AvailabilityByMemoryCodeMonitorTypeAndId) {
  struct Case {
    int16_t memory_code, type_index;
    uint16_t id_value;
    const char* enabled;
  };
  // clang-format off
  const Case cases[] = {
    {1, 0, 0x40, "101"},
    {1, 1, 0x40, "101 104"},
    {1, 2, 0x40, "101 102 103 104"},
    {1, 3, 0x40, "101 102 103 104"},
    {1, 4, 0x40, "101 102 103 104 106"},
    {1, 5, 0x40, "101 102 103 104 106"},
    {1, 6, 0x40, "101 102 103 104 106"},
    {2, 0, 0x40, "50 51 52 101 110 111 112"},
    {2, 1, 0x40, "50 51 52 101 104 105 110 111 112"},
    {2, 2, 0x40, "50 51 52 101 102 103 104 111 112 113 114"},
    {2, 3, 0x40, "50 51 52 101 102 103 104 105 110 111 112 113 114"},
    {2, 4, 0x40, "50 51 52 101 102 103 104 105 106 110 111 112 113 114"},
    {2, 6, 0x40, "50 51 52 101 102 103 104 105 106 110 111 112 113 114"},
    {3, 0, 0x40, "50 51 52 101 110 111 112"},
    {3, 1, 0x40, "50 51 52 101 104 105 110 111 112 116 117"},
    {3, 2, 0x40, "50 51 52 101 102 103 104 105 110 111 112 113 114 115 116 117"},
    {3, 2, 0x00, "50 51 52 101 102 103 104 105 110 111 112 113 114 116 117"},
    {3, 3, 0xC0, "50 51 52 101 102 103 104 105 110 111 112 113 114 115 116 117"},
    {3, 4, 0x40, "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 115 116 117"},
    {3, 4, 0x80, "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 116 117"},
    {3, 6, 0x40, "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 115 116 117"},
    {0, 4, 0x40, "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 116 117"},
    // A Monitor Type nibble of 8-15 gives no mask: the extended rows stay.
    {2, 9, 0x00, "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 116 117"},
    {3, -1, 0x00, "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 116 117"},
  };
  // clang-format on
  for (const Case& c : cases) {
    reset_mode_list();
    chip_state.id_value = c.id_value;
    update_mode_list(c.memory_code, c.type_index);
    EXPECT_EQ(enabled_extended_modes(), c.enabled)
        << "memory code " << c.memory_code << " type index " << c.type_index << " id " << std::hex << c.id_value;
    for (int row = 0; row < 15; ++row) ASSERT_EQ(ModeList[row].enabled, 1) << row;
  }
}

TEST_F(ModeListTest, MemoryCodeOneDisablesTheWideTextModesForGood) {
  update_mode_list(1, 6);
  update_mode_list(3, 6);
  EXPECT_EQ(enabled_extended_modes(), "101 102 103 104 105 106 107 110 111 112 113 114 116 117");
  update_mode_list(0, 6);  // keeps the flags as they are
  EXPECT_EQ(enabled_extended_modes(), "101 102 103 104 105 106 107 110 111 112 113 114 116 117");
}

TEST_F(ModeListTest, RefreshColumnShowsTheCurrentChoices) {
  create_advanced_refresh();
  struct Case {
    AdvancedRefresh r;
    std::vector<std::pair<uint16_t, std::string>> shown;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 0, 0, 0}, {{0x101, "60Hz   "}, {0x102, "56Hz   "}, {0x103, "56Hz   "}, {0x104, "87iHz  "},
                      {0x105, "87iHz  "}, {0x106, "85iHz  "}, {0x107, "85iHz  "}, {0x116, "87iHz  "},
                      {0x117, "87iHz  "}}},
      {{1, 2, 2, 1}, {{0x101, "72Hz   "}, {0x102, "72Hz   "}, {0x103, "72Hz   "}, {0x104, "72Hz   "},
                      {0x105, "72Hz   "}, {0x106, "60Hz   "}, {0x107, "60Hz   "}, {0x116, "72Hz   "},
                      {0x117, "72Hz   "}}},
      {{0, 1, 1, 0}, {{0x102, "60Hz   "}, {0x104, "60Hz   "}, {0x116, "60Hz   "}}},
      // Values no table holds: seven blanks.
      {{2, 3, -1, 2}, {{0x101, "       "}, {0x102, "       "}, {0x105, "       "}, {0x106, "       "},
                       {0x117, "       "}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    *advanced_refresh = c.r;
    update_mode_list(3, 4);
    for (const auto& [mode, text] : c.shown) {
      bool found = false;
      for (int row = 0; row < kModeListRows; ++row) {
        if (mode_of_text(ModeList[row].text) != mode) continue;
        found = true;
        const std::string row_text = ModeList[row].text;
        ASSERT_EQ(row_text.size(), 46u);
        EXPECT_EQ(row_text.substr(35, 7), text) << std::hex << mode << " x " << c.r.x1 << c.r.x2 << c.r.x3 << c.r.x4;
      }
      EXPECT_TRUE(found) << std::hex << mode;
    }
  }
  // The rows without a refresh column keep their texts.
  EXPECT_STREQ(ModeList[25].text, "110  Graphic    32K      640x480            1M");
  EXPECT_STREQ(ModeList[14].text, " 13  Graphic    256      320x200          512K");
}

TEST_F(ModeListTest, ResetGivesBackTheStartFlagsAndTexts) {
  create_advanced_refresh();
  advanced_refresh->x3 = 2;
  chip_state.id_value = 0x40;
  update_mode_list(1, 0);
  reset_mode_list();
  EXPECT_EQ(enabled_extended_modes(), "50 51 52 101 102 103 104 105 106 107 110 111 112 113 114 116 117");
  EXPECT_STREQ(ModeList[21].text, "104  Graphic     16      1024x768  87iHz  512K");
  EXPECT_EQ(ModeList[kModeListRows].text, nullptr);
  for (int row = 0; row < kModeListRows; ++row) EXPECT_EQ(ModeList[row].action, mode_row_action) << row;
}

TEST_F(ModeListTest, ModeNumbersReadFromTheFirstThreeCharacters) {
  Menu menu{};
  menu.items = ModeList;
  const std::vector<uint16_t> expected = {0x00,  0x01,  0x02,  0x03,  0x04,  0x05,  0x06,  0x07,  0x0D,  0x0E,  0x0F,
                                          0x10,  0x11,  0x12,  0x13,  0x50,  0x51,  0x52,  0x101, 0x102, 0x103, 0x104,
                                          0x105, 0x106, 0x107, 0x110, 0x111, 0x112, 0x113, 0x114, 0x115, 0x116, 0x117};
  for (int16_t row = 0; row < kModeListRows; ++row) EXPECT_EQ(mode_of_row(&menu, row), expected[row]) << row;
  EXPECT_EQ(mode_of_text("  d"), 0x0D);
  EXPECT_EQ(mode_of_text("1x7"), 0x107);
  EXPECT_EQ(mode_of_text("abc"), 0xABC);
}

// --- The screen itself, run on the machine. ---

class ModeTestScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_values();
    reset_mode_list();
    reset_chip_state();
    reset_monitor_state();
    create_advanced_refresh();
    chip_state.memory_code = 1;
    chip_state.id_value = 0xC0;
    type_index = 0;
    screen_columns = 80;
    emu::bind(&pc.machine());
  }
  void TearDown() override {
    emu::bind(nullptr);
    reset_program_values();
    reset_mode_list();
    reset_chip_state();
    reset_monitor_state();
  }
  // Runs the screen with a key script; it must end with the screen's own ESC.
  void run(const std::string& keys) {
    std::vector<uint16_t> parsed;
    std::string error;
    ASSERT_TRUE(emu::parse_key_script(keys, &parsed, &error)) << error;
    pc.machine().keyboard().push(parsed);
    pc.machine().on_wait = [this](emu::WaitKind kind) {
      if (kind == emu::WaitKind::kKey) frames.push_back(pc.machine().render());
    };
    run_mode_test_screen();
    pc.machine().on_wait = nullptr;
  }
  static std::string row_text(const emu::Frame& f, int row, int from, int length) {
    std::string s;
    for (int col = from; col < from + length; ++col)
      s += static_cast<char>(f.cells[(row - 1) * f.cols + col - 1] & 0xFF);
    return s;
  }
  static int attribute(const emu::Frame& f, int row, int col) { return f.cells[(row - 1) * f.cols + col - 1] >> 8; }

  harness::TestPc pc;
  std::vector<emu::Frame> frames;  // the screen whenever a key was awaited
};

TEST_F(ModeTestScreen, ListWithHeaderMarkerAndColours) {
  run("ESC");
  ASSERT_FALSE(frames.empty());
  const emu::Frame& f = frames.front();
  EXPECT_EQ(row_text(f, 4, 26, 9), "MODE TEST");
  EXPECT_EQ(row_text(f, 5, 3, 50), " MODE   TYPE     Colors   Resolution       Memory ");
  EXPECT_EQ(row_text(f, 7, 4, 46), "  0   Text       16      (40x25)          512K");
  EXPECT_EQ(row_text(f, 19, 4, 46), " 11  Graphic      2      640x480          512K");
  EXPECT_EQ(row_text(f, 20, 3, 8), "==More=>");
  EXPECT_EQ(attribute(f, 7, 4), 0x70);  // the highlight: black on light grey
  EXPECT_EQ(attribute(f, 8, 4), 0x2F);  // white on green
}

TEST_F(ModeTestScreen, ScrollsFromRow19AndSkipsDisabledRows) {
  // Memory code 1, VGA: of rows 15-32 only 101h is enabled.
  std::string keys;
  for (int i = 0; i < 16; ++i) keys += "DOWN ";
  run(keys + "ESC");
  // A key that changes nothing repaints nothing: the 16th DOWN shows no new screen.
  ASSERT_EQ(frames.size(), 16u);
  EXPECT_EQ(pc.machine().keyboard().taken().size(), 17u);
  // Twelve DOWNs bring the highlight to row 19 (mode 11h); the next scrolls.
  EXPECT_EQ(attribute(frames[12], 19, 4), 0x70);
  EXPECT_EQ(row_text(frames[12], 19, 4, 3), " 11");
  EXPECT_EQ(row_text(frames[12], 7, 4, 3), "  0");
  EXPECT_EQ(row_text(frames[13], 19, 4, 3), " 12");
  EXPECT_EQ(row_text(frames[13], 7, 4, 3), "  1");
  EXPECT_EQ(attribute(frames[13], 19, 4), 0x70);
  // From 13h the next DOWN jumps over 50h-52h (yellow) to 101h.
  const emu::Frame& at101 = frames[15];
  EXPECT_EQ(row_text(at101, 19, 4, 3), "101");
  EXPECT_EQ(attribute(at101, 19, 4), 0x70);
  EXPECT_EQ(row_text(at101, 18, 4, 3), " 52");
  EXPECT_EQ(attribute(at101, 18, 4), 0x2E);  // disabled: yellow
  EXPECT_EQ(row_text(at101, 20, 3, 8), "==More=>");
}

TEST_F(ModeTestScreen, EndShowsTheLastRowAndTheEndMarker) {
  run("END ESC");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(row_text(frames[1], 19, 4, 3), "117");
  EXPECT_EQ(attribute(frames[1], 19, 4), 0x70);
  EXPECT_EQ(row_text(frames[1], 20, 3, 8), "==End== ");
}

TEST_F(ModeTestScreen, SubmenuOffersBothTestsUpTo52hAndTheBarOnlyAbove) {
  std::string to_13h;
  for (int i = 0; i < 14; ++i) to_13h += "DOWN ";
  run(to_13h + "ENTER ESC ESC");
  ASSERT_GE(frames.size(), 2u);
  const emu::Frame& sub13 = frames[frames.size() - 2];
  EXPECT_EQ(row_text(sub13, 15, 62, 14), "SHOW CHARACTER");
  EXPECT_EQ(row_text(sub13, 16, 62, 14), "SHOW COLOR BAR");
  EXPECT_EQ(row_text(sub13, 18, 61, 8), "==End== ");

  frames.clear();
  reset_mode_list();
  run(to_13h + "DOWN ENTER ESC ESC");  // 50h-52h are skipped: 101h
  ASSERT_GE(frames.size(), 2u);
  const emu::Frame& sub101 = frames[frames.size() - 2];
  EXPECT_EQ(row_text(sub101, 19, 4, 3), "101");
  EXPECT_EQ(row_text(sub101, 15, 62, 14), "SHOW COLOR BAR");
  EXPECT_EQ(row_text(sub101, 16, 62, 14), std::string(14, ' '));
  EXPECT_EQ(row_text(sub101, 18, 61, 8), "==End== ");
}

TEST_F(ModeTestScreen, ColourBarTestGivesTheListBackCellForCell) {
  std::string to_13h;
  for (int i = 0; i < 14; ++i) to_13h += "DOWN ";
  // ENTER opens the submenu, DOWN ENTER runs SHOW COLOR BAR, a key ends it.
  run(to_13h + "ENTER DOWN ENTER SPACE ESC ESC");
  std::vector<std::string> modes;
  for (const auto& line : pc.trace()) {
    if (line.rfind("int 10 AX=00", 0) == 0) modes.push_back(line.substr(10, 4));
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"0013", "0003"}));
  // The frames before the test and after it, both with the submenu open.
  ASSERT_GE(frames.size(), 4u);
  const emu::Frame& before = frames[frames.size() - 4];  // DOWN in the submenu awaited
  const emu::Frame& after = frames[frames.size() - 2];   // ESC in the submenu awaited
  EXPECT_EQ(before.cells, after.cells);
}

TEST(ModeTestFromTheMainMenu, ColourBarRunLeavesEveryCellAsItWas) {
  harness::TestPc pc;
  std::vector<emu::Frame> frames;
  pc.machine().on_wait = [&](emu::WaitKind kind) {
    if (kind == emu::WaitKind::kKey) frames.push_back(pc.machine().render());
  };
  std::string to_13h;
  for (int i = 0; i < 14; ++i) to_13h += "DOWN ";
  // Main menu: DOWN to MODE TEST, ENTER; the list: to 13h, ENTER; the
  // submenu: DOWN to SHOW COLOR BAR, ENTER; a key ends the test; ESC, ESC
  // back to the main menu, ESC leaves, n to the AUTOEXEC question.
  pc.run({}, "DOWN ENTER " + to_13h + "ENTER DOWN ENTER SPACE ESC ESC ESC n");
  pc.machine().on_wait = nullptr;
  // Frames: 0 main menu, 1 MODE TEST highlighted, 2 the list, 3-16 DOWNs,
  // 17 submenu, 18 SHOW COLOR BAR highlighted, 19 the test screen, 20 the
  // submenu again, 21 the list again, 22 the main menu again, 23 the question.
  ASSERT_GE(frames.size(), 23u);
  EXPECT_FALSE(frames[19].text);
  EXPECT_EQ(frames[19].mode, 0x13);
  EXPECT_EQ(frames[20].cells, frames[18].cells);  // the test gave the screen back
  EXPECT_EQ(frames[21].cells, frames[16].cells);  // the submenu closed without a trace
  EXPECT_EQ(frames[22].cells, frames[1].cells);   // and so did the list and its shadow
}

}  // namespace
}  // namespace vtu
