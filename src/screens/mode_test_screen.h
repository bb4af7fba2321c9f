// The Mode Test screen: the list of testable modes with a submenu of tests
// for each.
#pragma once
#include <cstdint>

#include "modes/mode_list.h"
#include "ui/menu.h"

namespace vtu {

void run_mode_test_screen();
/// The mode number in the first three characters of row `index`.
uint16_t mode_of_row(Menu* menu, int16_t index);
void mode_row_action(int16_t index, Menu* menu);

}  // namespace vtu
