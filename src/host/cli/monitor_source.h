// Where `vtu-pc set monitor=edid:SOURCE` finds a real monitor's EDID: a file
// (the binary block or its hex text), the one connected output that has an
// EDID ("auto"), or an output named as `vtu-pc monitors` lists it; and that
// list itself.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "emu/edid.h"

namespace host {

/// Reads the EDID SOURCE names into *edid: 0, or the exit status with the
/// message in *error: EX_DATAERR for a bad EDID ("mon.bin is 100 bytes
/// long; ..."), EX_NOINPUT for one that cannot be read or an output that is
/// not connected or gives none, EX_USAGE for "auto" with more than one
/// connected output to choose from (the message lists them).
int read_monitor_edid(const std::string& source, std::shared_ptr<const emu::Edid>* edid, std::string* error);

/// `vtu-pc monitors`: the host's outputs with their monitors' names and
/// ranges, and where a monitor's ranges leave out timings it lists itself.
void print_monitors(std::FILE* out, bool json);

}  // namespace host
