// A machine for the emulator's own tests: drive C: and the current directory
// in a fresh temporary folder, the virtual clock, the trace recorded, bound
// to the platform interfaces. Removed with everything in it when it goes.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/files.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/trace.h"

namespace emu::testing {

class MachineFixture {
 public:
  explicit MachineFixture(Straps straps = {}) {
    std::string templ = (std::filesystem::temp_directory_path() / "vtu-emu-test-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    std::filesystem::create_directories(root_ / "c");
    std::filesystem::create_directories(root_ / "cwd");
    MachineConfig config;
    config.drive_c = root_ / "c";
    config.current_dir = root_ / "cwd";
    config.straps = straps;
    config.clock = ClockMode::kVirtual;
    machine_ = std::make_unique<Machine>(config);
    machine_->trace().record(true);
    machine_->power_on();
    bind(machine_.get());
  }
  ~MachineFixture() {
    bind(nullptr);
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  Machine& m() { return *machine_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path c() const { return root_ / "c"; }
  std::filesystem::path cwd() const { return root_ / "cwd"; }

  void write_file(const std::filesystem::path& p, const std::string& bytes) const {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string read_file(const std::filesystem::path& p) const { return base::read_file(p); }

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
  std::filesystem::path root_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace emu::testing
