// The log-driven run, on the virtual clock. Whatever the file holds, the
// modes tested (the mode sets in the trace, each followed by the return to
// text mode 03h) are exactly the first twenty numbers that a plain reading of
// the digit rule finds. The reading alone, far faster, is vtu_log_fuzz.cc.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "emu/trace.h"
#include "fresh_pc.h"
#include "harness/testing/test_pc.h"
#include "logged_modes.h"
#include "text_mode.h"

namespace {

std::string mode_set_line_prefix(uint16_t mode) {
  char buf[64];
  if (static_cast<int16_t>(mode) < 0x100) {
    std::snprintf(buf, sizeof buf, "int 10 AX=00%02X ", mode & 0xFF);
  } else {
    std::snprintf(buf, sizeof buf, "int 10 AX=4F02 BX=%04X ", mode);
  }
  return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::TestPc* pc = &fuzzing::fresh_pc();
  // Only the mode sets are looked at: they are interrupts, taken as they come.
  std::vector<std::string> sets;
  emu::Trace& trace = pc->machine().trace();
  trace.record(false);
  trace.trace_ports(false);
  trace.set_reader([&sets](std::string_view line) {
    if (line.rfind("int 10 AX=00", 0) == 0 || line.rfind("int 10 AX=4F02", 0) == 0) sets.emplace_back(line);
  });
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(pc->current_dir() / "VTU.LOG", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  int status = pc->run({"M6", "log", "0"});
  if (status != 0) {
    std::fprintf(stderr, "exit status %d\n", status);
    std::abort();
  }
  trace.set_reader(nullptr);
  std::vector<uint16_t> modes = fuzzing::expected_modes(fuzzing::text_mode(bytes));
  bool ok = sets.size() == modes.size() * 2;
  for (size_t i = 0; ok && i < modes.size(); ++i) {
    ok = sets[2 * i].rfind(mode_set_line_prefix(modes[i]), 0) == 0 && sets[2 * i + 1].rfind("int 10 AX=0003 ", 0) == 0;
  }
  if (!ok) {
    std::fprintf(stderr, "expected %zu modes, trace has %zu mode sets\n", modes.size(), sets.size());
    for (auto m : modes) std::fprintf(stderr, "  expected %04X\n", m);
    for (auto& s : sets) std::fprintf(stderr, "  %s\n", s.c_str());
    std::abort();
  }
  return 0;
}
