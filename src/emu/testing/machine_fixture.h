// A machine for tests: drive C: and the current directory in a fresh
// temporary folder, the virtual clock, the trace recorded. Removed with
// everything in it when it goes. The harness builds its TestPc on it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/trace.h"
#include "platform/interrupts.h"
#include "test_support/helpers.h"

namespace emu::testing {

/// Whether a MachineFixture binds its machine to the platform interfaces
/// for as long as it lives (the emulator's tests call them directly) or
/// leaves that to whoever runs the program on it.
enum class Binding { kBound, kUnbound };

/// The virtual clock a MachineFixture runs on: the seconds field of its
/// first reading and the time each reading moves it on.
struct VirtualClock {
  int start_second = 0;
  int step_ms = 250;
};

/// The video BIOS of the bound machine called as the program calls it:
/// int 10h with these registers; the registers it returns.
inline platform::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  platform::int86(0x10, r);
  return r;
}

class MachineFixture {
 public:
  explicit MachineFixture(Straps straps = {}, Binding binding = Binding::kBound, VirtualClock clock = {})
      : bound_(binding == Binding::kBound) {
    std::filesystem::create_directories(drive_c());
    std::filesystem::create_directories(current_dir());
    MachineConfig config;
    config.drive_c = drive_c();
    config.current_dir = current_dir();
    config.straps = std::move(straps);
    config.clock = ClockMode::kVirtual;
    config.clock_start_second = clock.start_second;
    config.clock_step_ms = clock.step_ms;
    machine_ = std::make_unique<Machine>(config);
    machine_->trace().record(true);
    machine_->power_on();
    if (bound_) bind(machine_.get());
  }
  ~MachineFixture() {
    if (bound_) bind(nullptr);
  }
  MachineFixture(const MachineFixture&) = delete;
  MachineFixture& operator=(const MachineFixture&) = delete;

  Machine& machine() { return *machine_; }
  /// The temporary folder: drive_c() and current_dir() are in it.
  const std::filesystem::path& root() const { return root_.path(); }
  const std::filesystem::path& drive_c() const { return drive_c_; }
  const std::filesystem::path& current_dir() const { return current_dir_; }
  const std::vector<std::string>& trace() const { return machine_->trace().lines(); }

  /// Reads or writes a file of drive C: (name relative to its root) as bytes.
  std::string read_c(const std::string& name) const { return test_support::read_file(drive_c() / name); }
  void write_c(const std::string& name, const std::string& bytes) const {
    test_support::write_file(drive_c() / name, bytes);
  }

  /// The cell word (attribute high, character low) at (col, row) of the
  /// colour text page, both from 1, for an 80-column screen.
  uint16_t cell(int col, int row) {
    uint32_t at = 0xB8000 + static_cast<uint32_t>(((row - 1) * 80 + col - 1) * 2);
    return static_cast<uint16_t>(machine_->vga().mem_read(at + 1) << 8 | machine_->vga().mem_read(at));
  }
  /// The characters of row `row`, columns from..to.
  std::string text(int row, int from = 1, int to = 80) {
    std::string s;
    for (int col = from; col <= to; ++col) s += static_cast<char>(cell(col, row) & 0xFF);
    return s;
  }

 private:
  test_support::TempDir root_;  // first made, last removed: the machine's files are in it
  std::filesystem::path drive_c_ = root_ / "c", current_dir_ = root_ / "cwd";
  bool bound_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace emu::testing
