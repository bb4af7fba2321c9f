// The machine the tests and benchmarks run the program on.
#pragma once
#include <string>
#include <vector>

#include "emu/machine.h"
#include "emu/testing/machine_fixture.h"
#include "harness/runner.h"

namespace harness {

/// The emulator's test machine with a small AUTOEXEC.BAT on drive C:, on
/// which the program runs: bound to the platform interfaces only while it
/// runs, its standard output collected.
class TestPc : public emu::testing::MachineFixture {
 public:
  explicit TestPc(emu::Straps straps = {});

  /// Runs the program with these arguments and key script; standard output
  /// is collected in out(). The trace is cleared first.
  int run(const std::vector<std::string>& args, const std::string& keys = "");
  const std::string& out() const { return out_; }

 private:
  std::string out_;
};

}  // namespace harness
