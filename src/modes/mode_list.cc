#include "modes/mode_list.h"

#include <cstring>

#include "chip/monitor_type.h"
#include "chip/registers.h"

namespace vtu {

namespace {

constexpr int kTextLength = 46;
constexpr int kRefreshColumn = 35;  // seven characters, 35-41
constexpr int kRefreshWidth = 7;
constexpr int kFirstWideTextRow = 15;  // 50h, 51h, 52h
constexpr int kFirstVesaRow = 18;      // 101h; mask bit 0
constexpr int kVesaRows = 15;
constexpr int kRow115h = 30;

struct ModeRow {
  const char* text;
  int16_t enabled;
};

// The texts and flags the list starts a run with.
// clang-format off
constexpr ModeRow kInitialRows[kModeListRows] = {
  {"  0   Text       16      (40x25)          512K", 1},
  {"  1   Text       16      (40x25)          512K", 1},
  {"  2   Text       16      (80x25)          512K", 1},
  {"  3   Text       16      (80x25)          512K", 1},
  {"  4  Graphic      4      320x200          512K", 1},
  {"  5  Graphic      4      320x200          512K", 1},
  {"  6  Graphic      2      640x200          512K", 1},
  {"  7   Text      mono     (80x25)          512K", 1},
  {"  D  Graphic     16      320x200          512K", 1},
  {"  E  Graphic     16      640x200          512K", 1},
  {"  F  Graphic    mono     640x350          512K", 1},
  {" 10  Graphic     16      640x350          512K", 1},
  {" 11  Graphic      2      640x480          512K", 1},
  {" 12  Graphic     16      640x480          512K", 1},
  {" 13  Graphic    256      320x200          512K", 1},
  {" 50   Text       16      (132x25)           1M", 1},
  {" 51   Text       16      (132x25)           1M", 1},
  {" 52   Text       16      (132x50)           1M", 1},
  {"101  Graphic    256      640x480   60Hz   512K", 1},
  {"102  Graphic     16      800x600   56Hz   512K", 1},
  {"103  Graphic    256      800x600   56Hz   512K", 1},
  {"104  Graphic     16      1024x768  87iHz  512K", 1},
  {"105  Graphic    256      1024x768  87iHz    1M", 1},
  {"106  Graphic     16      1280x1024 85iHz    1M", 1},
  {"107  Graphic    256      1280x1024 85iHz    2M", 1},
  {"110  Graphic    32K      640x480            1M", 1},
  {"111  Graphic    64K      640x480            1M", 1},
  {"112  Graphic    16.8M    640x480            1M", 1},
  {"113  Graphic    32K      800x600            1M", 1},
  {"114  Graphic    64K      800x600            1M", 1},
  {"115  Graphic    16.8M    800x600            2M", 0},
  {"116  Graphic    32K      1024x768  87iHz    2M", 1},
  {"117  Graphic    64K      1024x768  87iHz    2M", 1},
};
// clang-format on

constexpr bool all_texts_have_length() {
  for (const auto& row : kInitialRows) {
    int n = 0;
    while (row.text[n] != '\0') ++n;
    if (n != kTextLength) return false;
  }
  return true;
}
static_assert(all_texts_have_length());

// The rows' texts live here so that the refresh column can be rewritten.
char mode_texts[kModeListRows][kTextLength + 1];

// The AdvancedRefresh field shown in each row's refresh column: 0-3 for x1-x4,
// -1 where the row has no refresh column.
// clang-format off
constexpr int8_t kRefreshFieldOfRow[kModeListRows] = {
  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
   0,  1,  1,  2,  2,  3,  3,                    // 101h-107h
  -1, -1, -1, -1, -1, -1,                        // 110h-115h
   2,  2,                                        // 116h, 117h
};
// clang-format on

// Before the run's record exists the columns show the texts of value 0.
int16_t refresh_value(int field) {
  if (!advanced_refresh) return 0;
  switch (field) {
    case 0: return advanced_refresh->x1;
    case 1: return advanced_refresh->x2;
    case 2: return advanced_refresh->x3;
    default: return advanced_refresh->x4;
  }
}

void write_refresh_column(int row, int field) {
  const int16_t value = refresh_value(field);
  const char* text = (value >= 0 && value < 3) ? refresh_column_texts[field][value] : nullptr;
  std::memcpy(&mode_texts[row][kRefreshColumn], text ? text : "       ", kRefreshWidth);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // the blanks that push short numbers to the right
}

// The action of every row: the Mode Test screen's, which it gives the list
// before anything runs.
MenuAction row_action = nullptr;

// One row per mode, all with the same action. The texts behind the rows are
// filled by reset_mode_list, once before main and again at every program start.
MenuItem make_row(int row) {
  return {mode_texts[row], nullptr, kInitialRows[row].enabled, row_action, nullptr, nullptr};
}

}  // namespace

// clang-format off
const uint32_t mode_masks[3][7] = {
  // VGA     8514    Multi   Multif  VESA    ExtVESA Advanced
  {0x0001, 0x0009, 0x000F, 0x000F, 0x002F, 0x002F, 0x002F},  // memory code 1 (512K)
  {0x0381, 0x0399, 0x0F0F, 0x0F9F, 0x0FBF, 0x0FBF, 0x0FBF},  // memory code 2 (1M)
  {0x0381, 0x6399, 0x6F9F, 0x6F9F, 0x6FFF, 0x6FFF, 0x6FFF},  // memory code 3 (2M)
};

const char* const refresh_column_texts[4][3] = {
  {"60Hz   ",  "72Hz   ", nullptr  },  // x1, 640x480
  {"56Hz   ",  "60Hz   ", "72Hz   "},  // x2, 800x600
  {"87iHz  ",  "60Hz   ", "72Hz   "},  // x3, 1024x768
  {"85iHz  ",  "60Hz   ", nullptr  },  // x4, 1280x1024
};
// clang-format on

// clang-format off
MenuItem ModeList[kModeListRows + 1] = {
    make_row(0),  make_row(1),  make_row(2),  make_row(3),  make_row(4),  make_row(5),
    make_row(6),  make_row(7),  make_row(8),  make_row(9),  make_row(10), make_row(11),
    make_row(12), make_row(13), make_row(14), make_row(15), make_row(16), make_row(17),
    make_row(18), make_row(19), make_row(20), make_row(21), make_row(22), make_row(23),
    make_row(24), make_row(25), make_row(26), make_row(27), make_row(28), make_row(29),
    make_row(30), make_row(31), make_row(32), {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};
// clang-format on

namespace {
// Fills the texts before anything reads the list.
struct ModeListStart {
  ModeListStart() { reset_mode_list(); }
} mode_list_start;
}  // namespace

void reset_mode_list() {
  for (int row = 0; row < kModeListRows; ++row) {
    std::memcpy(mode_texts[row], kInitialRows[row].text, kTextLength + 1);
    ModeList[row] = make_row(row);
  }
  ModeList[kModeListRows] = {nullptr, nullptr, 0, nullptr, nullptr, nullptr};
}

void update_mode_list(int16_t memory_code, int16_t type_index) {
  // An unknown memory code, or a Monitor Type nibble that no type has, leaves
  // the extended rows as they are.
  if (memory_code >= 1 && memory_code <= 3 && type_index >= 0 && type_index <= 6) {
    const uint32_t mask = mode_masks[memory_code - 1][type_index];
    for (int b = 0; b < kVesaRows; ++b) {
      ModeList[kFirstVesaRow + b].enabled = (mask >> b) & 1 ? 1 : 0;
    }
  }
  if (memory_code == 1) {
    for (int row = kFirstWideTextRow; row < kFirstVesaRow; ++row) ModeList[row].enabled = 0;
  }
  if ((chip_state.id_value & 0x40) && memory_code == 3 && type_index > 1) {
    ModeList[kRow115h].enabled = 1;
  }
  for (int row = 0; row < kModeListRows; ++row) {
    if (kRefreshFieldOfRow[row] >= 0) write_refresh_column(row, kRefreshFieldOfRow[row]);
  }
}

uint16_t mode_of_text(const char* text) {
  uint16_t value = 0;
  for (int i = 0; i < 3 && text[i] != '\0'; ++i) value = static_cast<uint16_t>(value * 16 + hex_digit(text[i]));
  return value;
}

void set_mode_row_action(MenuAction action) {
  row_action = action;
  for (int row = 0; row < kModeListRows; ++row) ModeList[row].action = action;
}

}  // namespace vtu
