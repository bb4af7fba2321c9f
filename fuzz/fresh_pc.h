// What the fuzz targets share: one emulated PC for the whole run, made as
// good as new before each input, so that no input depends on the ones
// before it (a crash found is the input's own) and none pays for making one.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "emu/clock.h"
#include "emu/console.h"
#include "emu/dos.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/machine/machine_state.h"

namespace fuzzing {

/// The PC as harness::TestPc makes it, powered on: the controller as it was
/// then (its registers, DAC, video memory and the BIOS's state put back the
/// way a run restores a machine from its folder, which costs a copy and not
/// a mode set), the console and open files reset, the virtual clock back at
/// its first reading, drive C: holding only its AUTOEXEC.BAT, the current
/// directory empty.
inline harness::TestPc& fresh_pc() {
  static harness::TestPc* pc = new harness::TestPc();
  static const std::string autoexec = pc->read_c("AUTOEXEC.BAT");
  static const host::MachineState state = host::capture_machine_state(pc->machine());
  static const std::vector<uint8_t> vram = pc->machine().vga().vram();
  std::error_code ec;
  for (const auto& folder : {pc->drive_c(), pc->current_dir()}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry, ec);
  }
  pc->write_c("AUTOEXEC.BAT", autoexec);
  emu::Machine& m = pc->machine();
  m.vga().power_on(state.straps);
  host::apply_machine_state(state, m);
  m.vga().vram() = vram;
  m.console().reset();
  m.dos().close_all();
  m.clear_full_screen();
  m.clock().reset();
  m.trace().clear();
  return *pc;
}

}  // namespace fuzzing
