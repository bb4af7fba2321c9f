// Which Monitor Type fits the monitor on the cable: every type 1-6 and every
// Advanced combination x1,x2,x3,x4 is set by the program on a scratch
// machine, and each extended mode it then offers is set and given its
// timings by the program's own loader; the monitor judges the signal.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emu/machine.h"

namespace host {

struct AdvisedMode {
  uint16_t mode = 0;
  std::string resolution;  // "640x480", from the Mode Test list
  std::string colours;     // "256", "16.8M"
  emu::MonitorTiming timing;
  bool in_range = false;
};

struct AdvisedChoice {
  int type = 0;                    // 1-7
  int x[4] = {0, 0, 0, 0};         // type 7: the Advanced values x1-x4
  std::string option;              // the program's word that sets it: "M5", "M7,1,2,2,1"
  uint8_t gc13 = 0;                // GC 13h as the program left it
  std::vector<AdvisedMode> modes;  // the extended modes offered, in list order
  bool all_in_range() const;
  /// The sum of the offered modes' picture rates (half the field rate when
  /// interlaced): what "higher refresh" compares.
  double refresh_score() const;
};

struct Advice {
  emu::Monitor monitor;                // the monitor on the cable: a kind, or a real one known by its EDID
  std::vector<AdvisedChoice> choices;  // types 1-6, then the 36 Advanced combinations
  int recommended = -1;                // index into choices, -1 when none fits
  std::vector<AdvisedMode> never;      // offered by some choice, in range under none
  bool controller_absent = false;      // the program found no Q5820 (the id strap)
};

/// Runs every choice on `scratch` (a machine nobody keeps: its registers and
/// drive C: are changed). The straps, the monitor among them, are its own.
Advice advise(emu::Machine& scratch);

/// advise() on a copy of `machine` in a temporary folder that is removed
/// afterwards: `machine` and its folder are not changed. False with *error
/// when the copy cannot be made.
bool advise_on_copy(emu::Machine& machine, Advice* advice, std::string* error);

/// Calls `use` with a copy of `machine` in a temporary folder that is
/// removed afterwards (its registers, memory, straps and drive C: folder are
/// the copy's own). False with *error when the copy cannot be made.
bool on_scratch_copy(emu::Machine& machine, const std::function<void(emu::Machine& copy)>& use, std::string* error);

/// One line a Monitor Type: how many extended modes a choice offers and how
/// many of them the monitor shows.
struct TypeSummary {
  int choice = -1;  // index into Advice::choices: the type, or for type 7 its best Advanced list
  int modes = 0, in_range = 0;
  std::vector<uint16_t> out_of_range;  // in list order
};
/// Types 1 to 7; for type 7 the Advanced list that shows the most (by the
/// rule of the recommendation), or the recommended one when that is Advanced.
std::vector<TypeSummary> type_summaries(const Advice& advice);

/// What `vtu-pc advise` prints: the recommended command line first, the
/// monitor, then a line a Monitor Type ("M3: 13 modes, 12 in range, 115h out
/// of range"); `vtu_prefix` starts the command line shown ("vtu" or "vtu
/// --machine=m").
std::string advice_text(const Advice& advice, const std::string& vtu_prefix);
/// `--verbose`: the same, then every choice with every mode it offers.
std::string advice_table_text(const Advice& advice, const std::string& vtu_prefix);
/// Both as one JSON object.
std::string advice_json(const Advice& advice, const std::string& vtu_prefix);

}  // namespace host
