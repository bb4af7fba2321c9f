// Runs the program on an emulated machine, in this process, any number of
// times: the launcher of `vtu` and of the tests.
#pragma once
#include <filesystem>
#include <memory>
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

/// A machine in a fresh temporary folder (drive C: with a small AUTOEXEC.BAT,
/// the current directory beside it) on the virtual clock, recording its trace.
/// The folder is removed when the TestPc goes.
class TestPc {
 public:
  explicit TestPc(emu::Straps straps = {});
  ~TestPc();

  emu::Machine& machine() { return *machine_; }
  const std::filesystem::path& drive_c() const { return drive_c_; }
  const std::filesystem::path& current_dir() const { return cwd_; }

  /// Runs the program with these arguments and key script; standard output
  /// is collected in out(). The trace is cleared first.
  int run(const std::vector<std::string>& args, const std::string& keys = "");
  const std::string& out() const { return out_; }
  const std::vector<std::string>& trace() const;

  /// Reads or writes a file of drive C: (name relative to its root) as bytes.
  std::string read_c(const std::string& name) const;
  void write_c(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path root_, drive_c_, cwd_;
  std::unique_ptr<emu::Machine> machine_;
  std::string out_;
};

}  // namespace harness
