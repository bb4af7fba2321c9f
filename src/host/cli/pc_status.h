// `vtu-pc status`: the straps, registers, mode, Monitor Type and timing of a
// machine, as text for a person or as JSON.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "emu/machine.h"
#include "host/machine/holder.h"
#include "host/machine/machine_dir.h"

namespace host {

/// What readers say of a machine a run holds ("in use by ...; state as of
/// its last wait").
std::string in_use_text(const Holder& h);

/// The status of `m`, the machine of `dir`, as text; `holder` is the run
/// that holds it now, when one does.
void print_status(std::FILE* out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder);

/// The same status as one line of JSON.
void print_status_json(std::FILE* out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder);

}  // namespace host
