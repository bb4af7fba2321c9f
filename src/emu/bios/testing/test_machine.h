// A machine for the video BIOS tests (the emulator's test machine) with
// helpers that raise int 10h and read registers.
#pragma once
#include <cstdint>

#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/testing/machine_fixture.h"

namespace emu::testing {

class BiosMachine : public MachineFixture {
 public:
  explicit BiosMachine(Straps straps = {}) : MachineFixture(std::move(straps)) {}

  Q5820& vga() { return machine().vga(); }
  VideoBios& bios() { return machine().bios(); }

  platform::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    platform::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    bios().int10(r);
    return r;
  }
  uint8_t gc(uint8_t i) { return vga().reg(Q5820::Block::kGc, i); }
  uint8_t seq(uint8_t i) { return vga().reg(Q5820::Block::kSeq, i); }
  uint8_t crtc(uint8_t i) { return vga().reg(Q5820::Block::kCrtc, i); }
  Frame frame() { return vga().render(bios().state().mode); }
};

}  // namespace emu::testing
