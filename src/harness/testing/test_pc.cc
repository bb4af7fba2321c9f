/*
 * Sets up the emulated test machine and runs the program on it with a parsed key script, emptying
 * output, trace and keyboard before each run.
 */
#include "harness/testing/test_pc.h"

#include <cstdio>
#include <cstdlib>

#include "emu/keyboard.h"
#include "emu/trace.h"

namespace harness {

TestPc::TestPc(emu::Straps straps) : MachineFixture(std::move(straps), emu::testing::Binding::kUnbound) {
  write_c("AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\VTU\r\n");
}

int TestPc::run(const std::vector<std::string>& args, const std::string& keys) {
  out_.clear();
  machine().trace().clear();
  // Keys left from an earlier script would otherwise be read by this run.
  machine().keyboard().clear();
  std::vector<uint16_t> parsed;
  std::string error;
  if (!emu::parse_key_script(keys, &parsed, &error)) {
    std::fprintf(stderr, "bad key script: %s\n", error.c_str());
    std::abort();
  }
  machine().keyboard().push(parsed);
  machine().on_stdout = [this](std::string_view s) { out_.append(s); };
  int status = run_program(machine(), args);
  // The hook captures this, so it stays attached for the run only.
  machine().on_stdout = nullptr;
  return status;
}

}  // namespace harness
