// A machine showing one mode's test screen, drawn by the program's own
// screen function, for the benchmarks that time what comes after it.
#pragma once
#include <cstdint>

#include "common/program_values.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"

namespace bench {

/// Sets `mode` through the BIOS on `pc` and draws `screen` on it, held 0 s.
inline void show_screen(harness::TestPc& pc, uint16_t mode, void (*screen)()) {
  pc.machine().trace().record(false);
  emu::bind(&pc.machine());
  vtu::reset_program_values();
  vtu::run_options.test_kind = vtu::kTestAuto;  // screens hold 0 seconds
  vtu::run_options.delay = 0;
  pc.machine().bios().set_mode(mode);
  screen();
  emu::bind(nullptr);
}

}  // namespace bench
