// What the host adds on standard error after a run of the program, from its
// command line, what the program made of it and the status it ended with:
// the program itself says only "  Parameter error !!!", or nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "harness/program_view.h"

namespace host {

/// A run of the program as the hints see it afterwards.
struct RunSeen {
  std::vector<std::string> host_words;       // the host's words before the program's ("--machine=m", "--")
  std::vector<std::string> args;             // the program's words
  int status = 0;                            // what the run ended with
  harness::ProgramRun run;                   // what the program understood
  uint8_t gc12_before = 0, gc13_before = 0;  // the Monitor Type registers before the run
  uint8_t gc12_after = 0, gc13_after = 0;    // and after it
  bool modes_given = false;                  // --modes handed the program its mode list
  std::string vtu_prefix = "vtu";            // the command that shows a fix: "vtu", "vtu --machine=m"
  std::string vtu_pc_prefix = "vtu-pc";
};

/// The hint lines (without "vtu: " and line end) for the run; none when all
/// went as asked. A parameter error that changed GC 12h or GC 13h comes
/// first, with the old values and the command that puts them back.
std::vector<std::string> command_line_hints(const RunSeen& seen);

/// "3 (Multi_Scan)": the Monitor Type of GC 12h bits 4-7 and its name.
std::string monitor_type_in_words(uint8_t gc12);

/// The command line that writes these GC 12h and GC 13h back: `vtu Mn`, `vtu
/// M7,x1,x2,x3,x4`, or `vtu-pc set gc.12=HH gc.13=HH` where no program word does.
std::string restoring_command(const RunSeen& seen, uint8_t gc12, uint8_t gc13);

}  // namespace host
