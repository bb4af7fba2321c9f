// `vtu-pc modeline`: the exact signal the card sends in each mode, for the
// machine's Monitor Type and GC 13h once the program's loader has timed it,
// as X11 Modeline lines or as numbers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "harness/program_view.h"

namespace host {

/// A mode as the command line names it: hex, "h" after it allowed ("105",
/// "105h", "0x105"); nullopt for anything else.
std::optional<uint16_t> mode_word(const std::string& word);

struct Modelines {
  uint8_t gc12 = 0, gc13 = 0;  // as the machine holds them
  emu::Monitor monitor;        // on the cable, which judges each signal
  std::vector<harness::OfferedMode> modes;
  std::vector<uint16_t> not_offered;
  bool controller_absent = false;
};

/// Measures `modes` (empty: every extended mode offered) on `scratch`, a
/// copy nobody keeps; `gc12` and `gc13` are the machine's own, from before.
Modelines measure_modelines(emu::Machine& scratch, const std::vector<uint16_t>& modes, uint8_t gc12, uint8_t gc13);

/// The lines as `vtu-pc modeline` prints them: a comment naming the Monitor
/// Type and GC 13h, then one Modeline a mode, its name the picture's size
/// and the mode ("1024x768_105h"), with the rates and the verdict after "#".
std::string modelines_text(const Modelines& m);
/// The same as one JSON object, every number of the signal.
std::string modelines_json(const Modelines& m);

}  // namespace host
