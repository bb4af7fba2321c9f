// The modes the program offers against the modes the card's BIOS has: every
// row of the Mode Test list names a mode the BIOS sets with the resolution,
// colours and memory the row says, and each test the row's submenu offers
// shows a screen in that mode.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "common/program_values.h"
#include "emu/bios/mode_table.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "harness/testing/test_pc.h"
#include "modes/mode_list.h"
#include "screens/mode_test_screen.h"
#include "ui/menu.h"

namespace harness {
namespace {

// A row of the list in its words: "101  Graphic    256      640x480   60Hz   512K".
struct Row {
  uint16_t mode = 0;
  std::string type, colours, resolution, memory;
};

Row row_of(const char* text) {
  std::istringstream words(text);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  Row r;
  r.mode = vtu::mode_of_text(text);
  if (w.size() < 5) return r;
  r.type = w[1];
  r.colours = w[2];
  r.resolution = w[3];
  r.memory = w.back();  // a refresh column may stand before it
  return r;
}

// "512K", "1M", "2M" in kilobytes.
int kilobytes(const std::string& size) {
  const int n = std::stoi(size);
  return size.back() == 'M' ? n * 1024 : n;
}

// The row's colours as a count, "32K" as 32768 and "16.8M" as 16800000;
// 0 for "mono".
double colour_count(const std::string& colours) {
  if (colours == "mono") return 0;
  const double n = std::stod(colours);
  return colours.back() == 'K' ? n * 1024 : colours.back() == 'M' ? n * 1e6 : n;
}

TEST(ModeCatalogue, EveryRowIsABiosModeWithItsResolutionColoursAndMemory) {
  vtu::reset_mode_list();
  for (int i = 0; i < vtu::kModeListRows; ++i) {
    const Row row = row_of(vtu::ModeList[i].text);
    SCOPED_TRACE(vtu::ModeList[i].text);
    const emu::ModeInfo* info = emu::find_mode(row.mode);
    ASSERT_NE(info, nullptr) << "the BIOS has no mode " << std::hex << row.mode;
    EXPECT_EQ(info->number, row.mode);  // a VESA number or a standard one, not a twin
    const bool text = emu::is_text(info->model);
    EXPECT_EQ(row.type, text ? "Text" : "Graphic");
    const std::string size = text ? "(" + std::to_string(info->cols) + "x" + std::to_string(info->rows) + ")"
                                  : std::to_string(info->width) + "x" + std::to_string(info->height);
    EXPECT_EQ(row.resolution, size);
    const emu::ModeColours colours = emu::mode_colours(*info);
    if (row.colours == "mono") {
      EXPECT_TRUE(colours.mono);
    } else {
      EXPECT_FALSE(colours.mono);
      // "16.8M" is 2^24 rounded.
      EXPECT_NEAR(colour_count(row.colours), colours.count, colours.count * 0.005);
    }
    EXPECT_GE(kilobytes(row.memory), info->memory_k) << "the BIOS needs " << info->memory_k << "K";
  }
}

// The program on a 2 MB card as a VESA Monitor Type, the Mode Test's
// submenu of one row at a time run with a key script.
class ModeCatalogueScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    vtu::reset_program_values();
    vtu::reset_mode_list();
    vtu::reset_chip_state();
    vtu::reset_monitor_state();
    vtu::create_advanced_refresh();
    vtu::chip_state.memory_code = 3;
    vtu::chip_state.id_value = 0xC0;
    vtu::type_index = 4;
    vtu::screen_columns = 80;
    emu::bind(&pc.machine());
    menu = vtu::menu_create(vtu::ModeList, 15, 0, 14);
    pc.machine().on_wait = [this](emu::WaitKind kind) {
      if (kind == emu::WaitKind::kKey) frames.push_back(pc.machine().render());
    };
    pc.machine().on_stdout = [this](std::string_view text) { out.append(text); };
  }
  void TearDown() override {
    pc.machine().on_wait = nullptr;
    pc.machine().on_stdout = nullptr;
    if (menu) vtu::menu_free(menu);
    emu::bind(nullptr);
    vtu::reset_program_values();
    vtu::reset_mode_list();
    vtu::reset_chip_state();
    vtu::reset_monitor_state();
  }
  // Runs row `row`'s submenu with `keys`; the screens that awaited a key.
  std::vector<emu::Frame> submenu(int row, const std::string& keys) {
    std::vector<uint16_t> parsed;
    std::string error;
    EXPECT_TRUE(emu::parse_key_script(keys, &parsed, &error)) << error;
    pc.machine().keyboard().push(parsed);
    frames.clear();
    out.clear();
    vtu::mode_row_action(static_cast<int16_t>(row), menu);
    return frames;
  }
  static std::string cells_text(const emu::Frame& f, int row, int from, int length) {
    std::string s;
    for (int col = from; col < from + length; ++col)
      s += static_cast<char>(f.cells[(row - 1) * f.cols + col - 1] & 0xFF);
    return s;
  }

  TestPc pc;
  vtu::Menu* menu = nullptr;
  std::vector<emu::Frame> frames;
  std::string out;  // what the screens wrote to standard output
};

// What a test screen must show: the mode the BIOS sets, in its geometry,
// with more than one colour and no more than the row says.
void expect_screen_in_mode(const emu::Frame& f, const emu::ModeInfo& info, const std::string& test) {
  SCOPED_TRACE(test);
  EXPECT_EQ(f.mode, info.number);
  EXPECT_EQ(f.text, emu::is_text(info.model));
  if (f.text) {
    EXPECT_EQ(f.cols, info.cols);
    EXPECT_EQ(f.rows, info.rows);
  } else {
    EXPECT_EQ(f.width, info.width);
    EXPECT_EQ(f.height, info.height);
  }
  std::set<uint32_t> shown;
  for (size_t i = 0; i + 2 < f.rgb.size(); i += 3) shown.insert(f.rgb[i] << 16 | f.rgb[i + 1] << 8 | f.rgb[i + 2]);
  EXPECT_GT(shown.size(), 1u) << "a blank screen";
  const emu::ModeColours colours = emu::mode_colours(info);
  if (!colours.mono) {
    EXPECT_LE(shown.size(), colours.count);
  }
}

TEST_F(ModeCatalogueScreens, EachTestTheSubmenuOffersShowsItsScreenInTheRowsMode) {
  int character_screens = 0;
  for (int row = 0; row < vtu::kModeListRows; ++row) {
    const uint16_t mode = vtu::mode_of_text(vtu::ModeList[row].text);
    SCOPED_TRACE(vtu::ModeList[row].text);
    const emu::ModeInfo* info = emu::find_mode(mode);
    ASSERT_NE(info, nullptr);
    // The submenu: SHOW CHARACTER and SHOW COLOR BAR, or the bar alone.
    const std::vector<emu::Frame> offered = submenu(row, "ESC");
    ASSERT_EQ(offered.size(), 1u);
    const bool character = cells_text(offered[0], 15, 62, 14) == "SHOW CHARACTER";
    ASSERT_EQ(cells_text(offered[0], character ? 16 : 15, 62, 14), "SHOW COLOR BAR");
    // Each test waits for a key on its screen; the submenu then waits again.
    const std::vector<emu::Frame> shown =
        character ? submenu(row, "ENTER SPACE DOWN ENTER SPACE ESC") : submenu(row, "ENTER SPACE ESC");
    ASSERT_EQ(shown.size(), character ? 6u : 3u);
    if (character) {
      ++character_screens;
      expect_screen_in_mode(shown[1], *info, "SHOW CHARACTER");
      EXPECT_EQ(out.find("This mode do not support character show"), std::string::npos);
      expect_screen_in_mode(shown[4], *info, "SHOW COLOR BAR");
    } else {
      expect_screen_in_mode(shown[1], *info, "SHOW COLOR BAR");
    }
  }
  // The standard modes and the wide text ones.
  EXPECT_EQ(character_screens, 18);
}

}  // namespace
}  // namespace harness
