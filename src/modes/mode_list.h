// ModeList: the 33 testable modes, their availability rule and refresh
// columns. The Mode Test screen shows it; the automatic test walks it.
#pragma once
#include <cstdint>

#include "ui/menu.h"

namespace vtu {

constexpr int kModeListRows = 33;
/// The writable table of 33 rows and its terminating row; lives for the run.
extern MenuItem ModeList[kModeListRows + 1];
/// mode_masks[memory_code - 1][type_index]: bit b enables ModeList row 18 + b.
extern const uint32_t mode_masks[3][7];
/// refresh_column_texts[field][value], fields x1..x4; nullptr where the value has no text.
extern const char* const refresh_column_texts[4][3];

/// Rewrites the enabled flags of rows 15-32 and the refresh columns.
void update_mode_list(int16_t memory_code, int16_t type_index);
/// The mode number in the first three characters of a ModeList text; a
/// character that is not a hexadecimal digit counts as 0.
uint16_t mode_of_text(const char* text);

/// Puts ModeList's flags and texts back to their start values.
void reset_mode_list();
/// The action every row runs (the Mode Test screen's), kept across resets.
void set_mode_row_action(MenuAction action);

}  // namespace vtu
