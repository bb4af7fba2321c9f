// The lines that end a run of `vtu` on standard error: what the run changed
// of the machine, and where its pictures and their page are.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "emu/machine.h"

namespace host {

/// What a user would check of the machine after a run: the Monitor Type
/// registers, C:\AUTOEXEC.BAT and the mode the BIOS has set.
struct MachineFacts {
  uint8_t gc12 = 0, gc13 = 0;
  std::optional<std::string> autoexec;  // its bytes; nullopt when there is none
  uint16_t mode = 3;                    // the BIOS's current mode
  size_t vram_kb = 0;                   // video memory installed
};
MachineFacts machine_facts(emu::Machine& m);

/// The one line (without "vtu: ") that tells what a run changed: the mode a
/// ModeXXX word set or that the mode does not exist (`mode_asked` -1: no
/// such word), the Monitor Type and GC 13h before and after, and whether
/// AUTOEXEC.BAT was updated.
std::string closing_line(const MachineFacts& before, const MachineFacts& after, int mode_asked);

/// "33 snapshots in d/, 11 out of range: d/index.html" (without "vtu: ");
/// `folder` as the user named it, `page` false when the page failed.
std::string snapshots_line(const std::string& folder, int written, int out_of_range, bool page);

}  // namespace host
