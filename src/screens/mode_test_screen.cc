/*
 * Shows the list of video modes and, for the chosen row, a submenu of tests. A static object
 * registers mode_row_action as the list's row action at program start, so menu_run on the list
 * opens the submenu itself while the list stays on screen. The mode number is read back from the
 * row's text and decides which tests are offered.
 */
#include "screens/mode_test_screen.h"

#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "drivers/tests.h"
#include "platform/console.h"
#include "ui/window.h"

namespace vtu {

namespace {

constexpr uint16_t kHighestCharacterMode = 0x52;

const char* const kModeTestHeader = " MODE   TYPE     Colors   Resolution       Memory";

MenuItem show_items[] = {
    {"SHOW CHARACTER", nullptr, 1, nullptr, nullptr, nullptr},
    {"SHOW COLOR BAR", nullptr, 1, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};
MenuItem show_bar_items[] = {
    {"SHOW COLOR BAR", nullptr, 1, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

// Both test windows open white on green.
void select_window_colours() {
  platform::con_text_color(15);
  platform::con_text_background(2);
}

// The list's rows open this screen's submenu.
struct RowActionStart {
  RowActionStart() { set_mode_row_action(mode_row_action); }
} row_action_start;

}  // namespace

uint16_t mode_of_row(Menu* menu, int16_t index) { return mode_of_text(menu->items[index].text); }

void mode_row_action(int16_t index, Menu* menu) {
  const uint16_t mode = mode_of_row(menu, index);
  Window* window = window_create(61, 15, 15, 76, 18, 2, 0x0F00, nullptr, 15, 2, 0x2000);
  if (!window) return;
  window_shadow(window, 1);
  // Modes up to 52h get both tests: 13h opens show_items, 101h opens show_bar_items.
  const bool character_too = mode <= kHighestCharacterMode;
  Menu* submenu = menu_create(character_too ? show_items : show_bar_items, 15, 0, 14);
  // Repeats until ESC gives -1, so tests can follow one another; a null submenu skips the loop and
  // goes on to the clean-up.
  while (submenu) {
    select_window_colours();
    const int16_t choice = menu_run(submenu, window, nullptr, 0);
    if (choice == -1) break;
    // Row 0 is the character test only in the two-row menu. For 101h row 0 is SHOW COLOR BAR, so
    // the row number alone can't decide.
    if (character_too && choice == 0) {
      test_character_mode(static_cast<int16_t>(mode));
    } else {
      test_graphics_mode(mode);
    }
  }
  window_shadow(window, 0);
  window_destroy(window);
  if (submenu) menu_free(submenu);
  select_window_colours();  // the list's repaint selects foregrounds only
}

void run_mode_test_screen() {
  Window* window = window_create(3, 5, 7, 58, 20, 2, 0x0F00, "MODE TEST", 15, 2, 0x2000);
  if (!window) return;
  window_shadow(window, 1);
  // The start row counts from the window's top: 7 - 5 = 2 puts the highlight on screen row 7, the
  // list's first.
  Menu* menu = menu_create(ModeList, 15, 7 - 5, 14);
  update_mode_list(chip_state.memory_code, type_index);
  select_window_colours();
  if (menu) menu_run(menu, window, kModeTestHeader, 0);
  window_shadow(window, 0);
  window_destroy(window);
  if (menu) menu_free(menu);
}

}  // namespace vtu
