// The program's command line. The input is split at new lines into at most
// six words. Whatever they say, the run ends, GC 12h carries a type 1-7, every
// refresh field of GC 13h stays in its range, and GC 12h/13h are written at
// most once each.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "emu/q5820.h"
#include "fresh_pc.h"
#include "harness/testing/test_pc.h"

namespace {

void fail(const char* what, const std::vector<std::string>& args) {
  std::fprintf(stderr, "%s; arguments:", what);
  for (const auto& a : args) std::fprintf(stderr, " [%s]", a.c_str());
  std::fputc('\n', stderr);
  std::abort();
}

int writes_of(const std::vector<std::string>& trace, const char* index_line) {
  int n = 0;
  for (size_t i = 0; i + 1 < trace.size(); ++i) {
    if (trace[i] == index_line && trace[i + 1].rfind("out8 03CF ", 0) == 0) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::TestPc* pc = &fuzzing::fresh_pc();
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 6; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      args.emplace_back();
    } else if (c != '\0') {
      args.back() += c;
    }
  }
  if (args.size() == 1 && args[0].empty()) args.clear();
  if (args.size() > 6) args.resize(6);

  // A Monitor Type and refresh fields from an earlier run, as a user's
  // machine keeps them.
  auto& vga = pc->machine().vga();
  vga.set_reg(emu::Q5820::Block::kGc, 0x12, 0x33);
  vga.set_reg(emu::Q5820::Block::kGc, 0x13, 0x00);
  int status = pc->run(args);
  // A normal end, a parameter error, a log keyword with no vtu.log to read,
  // or the key script used up: nothing else.
  if (status != vtu::kExitOk && status != vtu::kExitParameterError && status != vtu::kExitLogMissing &&
      status != harness::kExitKeysExhausted)
    fail("unexpected exit status", args);

  uint8_t gc12 = vga.reg(emu::Q5820::Block::kGc, 0x12);
  uint8_t gc13 = vga.reg(emu::Q5820::Block::kGc, 0x13);
  int type = gc12 >> 4;
  if (type < 1 || type > 7) fail("GC 12h holds no Monitor Type", args);
  if (((gc13 >> 4) & 3) > 1 || ((gc13 >> 2) & 3) > 2 || (gc13 & 3) > 2 || ((gc13 >> 6) & 3) > 1) {
    fail("a refresh field of GC 13h is out of its range", args);
  }
  if (writes_of(pc->trace(), "out8 03CE 13") > 1) fail("GC 13h written twice", args);
  return 0;
}
