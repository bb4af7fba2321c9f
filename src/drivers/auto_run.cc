/*
 * Updates the mode list from the two codes, tests its enabled rows in list order and then clears
 * the screen.
 */
#include "drivers/tests.h"
#include "modes/mode_list.h"
#include "platform/dos.h"

namespace vtu {

void run_graphics_tests(int16_t memory_code, int16_t type_index) {
  update_mode_list(memory_code, type_index);
  for (int row = 0; row < kModeListRows; ++row) {
    if (ModeList[row].enabled == 1) test_graphics_mode(mode_of_text(ModeList[row].text));
  }
  platform::run_command("cls");
}

}  // namespace vtu
