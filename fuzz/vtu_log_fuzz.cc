// The vtu.log reading alone, as the log-driven run reads the file before it
// tests anything. Whatever the file holds, the modes read are exactly the
// first twenty numbers that a plain reading of the digit rule finds, the
// file is closed again, and nothing is written to standard output. The run
// over the modes read is vtu_log_run_fuzz.cc.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/tests.h"
#include "emu/dos.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "logged_modes.h"
#include "text_mode.h"

namespace {

[[noreturn]] void fail(const char* what, const std::vector<uint16_t>& expected, const vtu::LoggedModes& read) {
  std::fprintf(stderr, "%s\n", what);
  for (uint16_t m : expected) std::fprintf(stderr, "  expected %04X\n", m);
  for (int i = 0; i < read.count; ++i) std::fprintf(stderr, "  read     %04X\n", read.modes[i]);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static harness::TestPc* pc = new harness::TestPc();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(pc->current_dir() / "VTU.LOG", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  emu::Machine& m = pc->machine();
  m.dos().close_all();
  m.trace().clear();  // only this input's operations
  std::string said;
  m.on_stdout = [&said](std::string_view s) { said.append(s); };
  vtu::LoggedModes read;
  emu::bind(&m);
  const bool opened = vtu::read_logged_modes(&read);
  emu::bind(nullptr);
  m.on_stdout = nullptr;

  const std::vector<uint16_t> expected = fuzzing::expected_modes(fuzzing::text_mode(bytes));
  if (!opened) fail("vtu.log could not be opened", expected, read);
  if (!said.empty()) fail("the reading wrote to standard output", expected, read);
  if (read.count != static_cast<int>(expected.size())) fail("not the modes of the digit rule", expected, read);
  for (int i = 0; i < read.count; ++i) {
    if (read.modes[i] != expected[static_cast<size_t>(i)]) fail("not the modes of the digit rule", expected, read);
  }
  const std::vector<std::string>& trace = m.trace().lines();
  if (trace.empty() || trace.back().rfind("dos close ", 0) != 0) fail("the file was not closed last", expected, read);
  m.trace().clear();
  return 0;
}
