#include "chip/timings.h"
#include "common/program_values.h"
#include "drivers/mode_screens.h"
#include "drivers/screen_save.h"
#include "drivers/tests.h"
#include "patterns/char_tests.h"
#include "patterns/primitives.h"
#include "platform/dos.h"

namespace vtu {

namespace {

// The modes of the automatic character run, in its order, with their screens.
// clang-format off
constexpr ScreenOfMode character_test_modes[] = {
  {0x00, char_test_00h}, {0x01, char_test_01h}, {0x02, char_test_02h}, {0x03, char_test_03h},
  {0x04, char_test_04h}, {0x05, char_test_05h}, {0x06, char_test_06h}, {0x07, char_test_07h},
  {0x0D, char_test_0dh}, {0x0E, char_test_0eh}, {0x0F, char_test_0fh}, {0x10, char_test_10h},
  {0x11, char_test_11h}, {0x12, char_test_12h}, {0x13, char_test_13h},
  {0x50, char_test_50h}, {0x51, char_test_51h}, {0x52, char_test_52h},
};
// clang-format on

constexpr int16_t kHighestModeSet = 0x52;       // above: the screen shows in the current mode
constexpr int16_t kHighestTextRestored = 0x5E;  // above: the text mode is not set again

}  // namespace

void test_character_mode(int16_t mode) {
  uint8_t* saved = save_text_screen();
  if (mode <= kHighestModeSet) {
    set_video_mode(mode);
    load_mode_timings(static_cast<uint16_t>(mode));
  }
  ModeScreen screen = screen_of(character_test_modes, static_cast<uint16_t>(mode));
  (screen ? screen : char_test_unsupported)();
  if (mode <= kHighestTextRestored) set_video_mode(environment_code == 5 ? 0x02 : 0x03);
  restore_text_screen(saved);
}

void run_character_tests() {
  for (const auto& entry : character_test_modes) test_character_mode(static_cast<int16_t>(entry.mode));
  platform::run_command("cls");
}

}  // namespace vtu
