// The Monitor Type screen and its Advanced refresh submenus.
#pragma once
#include <cstdint>
#include "ui/menu.h"

namespace vtu {

extern int16_t advanced_chosen;

void run_monitor_type_screen();
void advanced_action(int16_t index, Menu* menu);
void refresh_action(int16_t index, Menu* menu);

/// Puts advanced_chosen back to its start value.
void reset_monitor_type_screen();

}  // namespace vtu
