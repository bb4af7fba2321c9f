// Runs the program on an emulated machine, in this process, any number of
// times: the launcher of `vtu` and of the tests.
#pragma once
#include <string>
#include <vector>

#include "emu/machine.h"

namespace harness {

/// Exit status when the program waited for a key and the key script was used up.
constexpr int kExitKeysExhausted = 6;

/// Binds `machine`, runs the program with argv[0] = the machine's program
/// path and `args` after it, and returns its exit status (also when it ended
/// through exit_program or ran out of scripted keys). The machine is unbound
/// and the files the program left open are closed afterwards, however it ended.
int run_program(emu::Machine& machine, const std::vector<std::string>& args);

}  // namespace harness
