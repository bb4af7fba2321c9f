/*
 * Runs one graphics mode from start to finish and leaves the text screen as the user had it. The
 * mode number selects the timings and, by a search of the table, the drawing function, so two
 * numbers can share one picture. The save has to come before the first mode set and the restore
 * after the last, because setting a mode clears the text page.
 */
#include "chip/timings.h"
#include "common/program_values.h"
#include "drivers/mode_screens.h"
#include "drivers/screen_save.h"
#include "drivers/tests.h"
#include "patterns/color_tests.h"
#include "patterns/primitives.h"

namespace vtu {

namespace {

// Each mode number with the colour screen it shows; the controller's own
// numbers for the VESA modes share their screens.
// clang-format off
constexpr ScreenOfMode kColorScreens[] = {
  {0x00, color_test_00h},  {0x01, color_test_01h},  {0x02, color_test_02h},  {0x03, color_test_03h},
  {0x04, color_test_04h},  {0x05, color_test_05h},  {0x06, color_test_06h},  {0x07, color_test_07h},
  {0x0D, color_test_0dh},  {0x0E, color_test_0eh},  {0x0F, color_test_0fh},  {0x10, color_test_10h},
  {0x11, color_test_11h},  {0x12, color_test_12h},  {0x13, color_test_13h},
  {0x50, color_test_50h},  {0x51, color_test_51h},  {0x52, color_test_52h},
  {0x101, color_test_101h}, {0x54, color_test_101h},
  {0x102, color_test_102h}, {0x56, color_test_102h},
  {0x103, color_test_103h}, {0x57, color_test_103h},
  {0x104, color_test_104h}, {0x59, color_test_104h},
  {0x105, color_test_105h}, {0x5A, color_test_105h},
  {0x106, color_test_106h}, {0x5B, color_test_106h},
  {0x107, color_test_107h}, {0x5E, color_test_107h},
  {0x110, color_test_110h}, {0x70, color_test_110h},
  {0x111, color_test_111h}, {0x71, color_test_111h},
  {0x112, color_test_112h}, {0x72, color_test_112h},
  {0x113, color_test_113h}, {0x73, color_test_113h},
  {0x114, color_test_114h}, {0x74, color_test_114h},
  {0x115, color_test_115h}, {0x75, color_test_115h},
  {0x116, color_test_116h}, {0x76, color_test_116h},
  {0x117, color_test_117h}, {0x77, color_test_117h},
};
// clang-format on
static_assert(sizeof(kColorScreens) / sizeof(kColorScreens[0]) == 48);

}  // namespace

void test_graphics_mode(uint16_t mode) {
  uint8_t* saved = save_text_screen();
  set_video_mode(static_cast<int16_t>(mode));
  load_mode_timings(mode);
  // A mode without an entry, such as 58h, is still set and left again; it just draws nothing.
  if (auto screen = screen_of(kColorScreens, mode)) screen();
  // Text mode has to be back before the saved cells are copied, or setting it would wipe them.
  set_video_mode(environment_code == 5 ? 0x02 : 0x03);
  restore_text_screen(saved);
}

}  // namespace vtu
