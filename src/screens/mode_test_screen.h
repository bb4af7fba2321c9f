// The Mode Test screen: the 33 testable modes and their availability rule.
#pragma once
#include <cstdint>
#include "ui/menu.h"

namespace vtu {

constexpr int MODE_LIST_ROWS = 33;
/// The writable table of 33 rows and its terminating row; lives for the run.
extern MenuItem ModeList[MODE_LIST_ROWS + 1];
/// mode_masks[memory_code - 1][type_index]: bit b enables ModeList row 18 + b.
extern const uint32_t mode_masks[3][7];
/// refresh_column_texts[field][value], fields x1..x4; nullptr where the value has no text.
extern const char* const refresh_column_texts[4][3];

void run_mode_test_screen();
/// Rewrites the enabled flags of rows 15-32 and the refresh columns.
void update_mode_list(int16_t memory_code, int16_t type_index);
/// The mode number in the first three characters of row `index`.
uint16_t mode_of_row(Menu* menu, int16_t index);
/// The mode number in the first three characters of a ModeList text; a
/// character that is not a hexadecimal digit counts as 0.
uint16_t mode_of_text(const char* text);
void mode_row_action(int16_t index, Menu* menu);

/// Puts ModeList's flags and texts back to their start values.
void reset_mode_list();

}  // namespace vtu
