/*
 * Defines values shared across the program and returns them to their defaults together.
 */
#include "common/program_values.h"

namespace vtu {

RunOptions run_options;
uint16_t environment_code = 0;
uint16_t screen_columns = 0;

void reset_program_values() {
  run_options = RunOptions{};
  environment_code = 0;
  screen_columns = 0;
}

}  // namespace vtu
