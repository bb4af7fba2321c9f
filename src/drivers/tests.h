// The test drivers: one mode's graphics or character test, and the automatic
// and log-driven runs.
#pragma once
#include <cstdint>

namespace vtu {

/// Saves the text screen, sets the mode, loads its timings, shows its colour
/// screen and restores the text screen.
void test_graphics_mode(uint16_t mode);
/// The same with the character screen; modes above 52h are not set.
void test_character_mode(int16_t mode);
/// The 18 standard modes' character screens, then "cls".
void run_character_tests();
/// The modes a vtu.log lists, in order, as the log-driven run reads them.
struct LoggedModes {
  static constexpr int kMax = 20;  // the reading stops at the twentieth
  uint16_t modes[kMax] = {};
  int count = 0;
};
/// Reads vtu.log into *out; false (saying nothing) when it cannot be opened.
bool read_logged_modes(LoggedModes* out);
/// The modes listed in vtu.log; false when vtu.log cannot be opened.
bool run_logged_tests();
/// Every ModeList row that the memory and the Monitor Type allow, then "cls".
void run_graphics_tests(int16_t memory_code, int16_t type_index);

}  // namespace vtu
