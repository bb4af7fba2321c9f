// `vtu-pc boot`: a power cycle of the machine, then the lines of
// C:\AUTOEXEC.BAT that start the program, as DOS runs them at boot.
#pragma once
#include <cstdio>

#include "emu/machine.h"
#include "host/machine/machine_dir.h"

namespace host {

/// Powers `machine` on again (the straps stay) and runs the program once for
/// each of its lines in C:\AUTOEXEC.BAT of `dir`, in order, with no keys; no
/// other line is executed. The program's output goes to `out` as in a `vtu`
/// run (host text unless `out` is a terminal or `dos_output`); with `verbose`
/// each line is shown there as "running: " or "skipped: ". A run that waits
/// for a key is ended and reported on `err`, and the next line runs. Returns
/// 0, EXIT_KEYS_EXHAUSTED when a run waited for a key, EX_NOINPUT when
/// AUTOEXEC.BAT cannot be read, EX_SOFTWARE when the emulated PC failed (no
/// further line runs then). The caller saves the machine.
int boot_machine(const MachineDir& dir, emu::Machine& machine, bool verbose, bool dos_output, std::FILE* out,
                 std::FILE* err);

}  // namespace host
