// The host's one door into the program: what a run of it understood and
// where it has got to, read from the program's own values, and the modes
// and timings it offers. The host asks here instead of reading the
// program's globals or repeating its grammar.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "emu/frame.h"
#include "emu/machine.h"
#include "emu/modeline.h"

namespace harness {

// The program's exit statuses (kExitKeysExhausted, the launcher's own, is in
// runner.h).
using vtu::kExitAllocationFailed;
using vtu::kExitLogMissing;
using vtu::kExitNoController;
using vtu::kExitOk;
using vtu::kExitParameterError;

enum class TestKind { kNone, kAuto, kLog, kChar };

/// What the program of the run under way, or of the last one, made of its
/// command line.
struct ProgramRun {
  TestKind test = TestKind::kNone;  // the second word, when it is one of the keywords
  int delay = 0;                    // seconds an automatic test holds each screen (999 with pause)
  bool pause = false;               // each automatic screen waits for a key instead
  int monitor_type = 0;             // the Monitor Type it works with, 1-7; 0 before it read one
};
ProgramRun program_run();

/// The mode a lone ModeXXX word of `args` sets, or -1 when the command line
/// is not one ModeXXX word.
int mode_word(const std::vector<std::string>& args);

/// True when the program's command line knows `word` (an option, a
/// keyword, pause): a word a user meant for the program.
bool is_program_word(const std::string& word);

/// GC 12h as the program takes it at start-up: a type nibble of 0 (no
/// type yet) is written as Monitor Type 3 before anything else.
uint8_t gc12_as_started(uint8_t gc12);

/// The program's word that writes exactly these GC 12h and GC 13h ("M5",
/// "M7,1,2,2,1"), with GC 12h bits 0-3 kept; empty when no word does (no
/// type, or a GC 13h that no preset or Advanced list gives).
std::string restoring_word(uint8_t gc12, uint8_t gc13);

/// Where the automatic test under way has got to: `mode` is the index-th
/// (from 1) of the count modes it tests. Both 0 outside an automatic test.
struct RunPlace {
  int index = 0, count = 0;
};
RunPlace autotest_place(uint16_t mode);

/// A mode the Mode Test list offers, with the signal the card sends once
/// the program's loader has timed it.
struct OfferedMode {
  uint16_t mode = 0;
  std::string colours;     // "256", "64K", "16M" as the list writes them
  std::string resolution;  // "640x480"
  emu::MonitorTiming timing;
  // With `exact`: the signal as the card sends it (emu/modeline.h), and the
  // frame's own measure of it, which the window title and snapshots give.
  emu::CardTiming signal;
  emu::Frame frame;  // its timing and size; the picture is left out
};

/// After a run of the program on `machine` that left its Monitor Type set:
/// the extended modes the Mode Test list offers for that type and the
/// installed memory, each set as the mode test sets it (keeping video
/// memory, as no picture is wanted) and timed by the program's loader.
/// With `exact` each also has its exact signal.
std::vector<OfferedMode> measure_offered_modes(emu::Machine& machine, bool exact = false);

/// The modes of `machine` as it is: the program starts on it as it does for
/// any run (reading the Monitor Type from GC 12h, where 0 is Multi_Scan to
/// it, and the refresh choices from GC 13h) and sets each mode as its Mode
/// Test does, timed by its loader, with the exact signal. `modes` empty:
/// every extended mode the list offers; else those (any row of the list,
/// the standard modes too), in that order, each one the list does not offer
/// put in *not_offered instead. The machine is changed: give it a copy.
/// False when the program finds no controller on it.
bool measure_modes_as_set(emu::Machine& machine, const std::vector<uint16_t>& modes, std::vector<OfferedMode>* measured,
                          std::vector<uint16_t>* not_offered);

}  // namespace harness
