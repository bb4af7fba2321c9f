// What the host adds on standard error after a run of the program, from its
// command line, what the program made of it and the status it ended with:
// the program itself says only "  Parameter error !!!", or nothing.
#pragma once
#include <string>
#include <vector>

#include "harness/program_view.h"

namespace host {

/// The hint lines (without "vtu: " and line end) for a run of the program
/// with `args` that ended with `status`, having understood `run`; none when
/// all went as asked.
std::vector<std::string> command_line_hints(const std::vector<std::string>& args, int status,
                                            const harness::ProgramRun& run);

}  // namespace host
