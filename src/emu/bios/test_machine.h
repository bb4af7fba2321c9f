// A machine for the video BIOS tests: powered on in a fresh folder, on the
// virtual clock, with helpers that raise int 10h and read registers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu::testing {

// Runs a whole Machine out of its own temporary folder and gives tests short ways to drive and
// inspect it. Tests call int10() to act through the BIOS, then look at the outcome through the
// returned registers, the adapter's registers or a rendered frame. The folder has to outlive the
// machine, so the destructor releases them in that order.
class BiosMachine {
 public:
  explicit BiosMachine(Straps straps = {}) {
    static int serial = 0;
    // The process id keeps parallel test runs apart and the counter keeps machines within one run
    // apart.
    root_ = std::filesystem::temp_directory_path() /
            ("vtu-bios-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(root_ / "c");
    MachineConfig config;
    config.drive_c = root_ / "c";
    config.current_dir = root_ / "c";
    config.straps = straps;
    config.clock = ClockMode::virtual_;
    machine_ = std::make_unique<Machine>(config);
    machine_->power_on();
  }
  ~BiosMachine() {
    machine_.reset();
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which would end the program from
    // a destructor.
    std::filesystem::remove_all(root_, ec);
  }

  Machine& machine() { return *machine_; }
  Q5820& vga() { return machine_->vga(); }
  VideoBios& bios() { return machine_->bios(); }

  platform::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    platform::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    bios().int10(r);
    return r;
  }
  uint8_t gc(uint8_t i) { return vga().reg(Q5820::Block::gc, i); }
  uint8_t seq(uint8_t i) { return vga().reg(Q5820::Block::seq, i); }
  uint8_t crtc(uint8_t i) { return vga().reg(Q5820::Block::crtc, i); }
  Frame frame() { return vga().render(bios().state().mode); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace emu::testing
