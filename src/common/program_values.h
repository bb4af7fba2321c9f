// Program-wide values that every layer of the program reads. Each is reset by
// reset_program_values() at program entry, so that one process can run the
// program many times.
#pragma once
#include <cstdint>

namespace vtu {

struct RunOptions {
  int16_t test_kind = 0;  // 0 none, 1 autotest, 2 log, 3 chartest
  int16_t delay = 0;      // seconds per automatic test screen; 999 waits for a key
};
constexpr int16_t kTestNone = 0;
constexpr int16_t kTestAuto = 1;
constexpr int16_t kTestLog = 2;
constexpr int16_t kTestChar = 3;
constexpr int16_t kDelayPause = 999;

extern RunOptions run_options;
/// Result of the double-byte environment probe; 5 means DOS code page 932.
extern uint16_t environment_code;
/// Row length of the colour text page; 0 until the interactive mode begins.
extern uint16_t screen_columns;

/// Puts the values of this header back to their start values.
void reset_program_values();

}  // namespace vtu
