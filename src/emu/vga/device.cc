// Power-on state and the raw register access of the state file.
// At power-on every block holds the VGA's 80x25 colour text values (the
// BIOS sets mode 03h right after), the extensions are cleared except GC 12h
// (the memory strap in bits 0-1) and GC 18h (its strap), GC FFh and CRTC
// FFh hold 00h, the DAC holds the default 256 colours and memory is zero.
#include "emu/vga/device.h"

#include <algorithm>

#include "emu/default_palette.h"

namespace emu::vga {

namespace {
// clang-format off
constexpr uint8_t kTextCrtc[25] = {
  0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
  0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kTextGc[9]    = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr uint8_t kTextSeq[5]   = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr uint8_t kTextAttr[21] = {
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C,
  0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
// clang-format on
}  // namespace

Device::Device() { power_on(0xC0, 3, 0x00); }

void Device::power_on(uint8_t id, uint8_t memory, uint8_t gc18) {
  id_ = id;
  memory_code_ = memory & 3;
  misc = MiscState{};
  seq = SequencerState{};
  gc = GraphicsState{};
  crtc = CrtcState{};
  attr = AttributeState{};
  dac = DacState{};
  std::copy(std::begin(kTextSeq), std::end(kTextSeq), seq.regs.begin());
  std::copy(std::begin(kTextGc), std::end(kTextGc), gc.regs.begin());
  std::copy(std::begin(kTextCrtc), std::end(kTextCrtc), crtc.regs.begin());
  std::copy(std::begin(kTextAttr), std::end(kTextAttr), attr.regs.begin());
  gc.regs[0x12] = memory_code_;
  gc.regs[0x13] = 0x00;
  gc.regs[0x18] = gc18;
  gc.regs[0xFF] = 0x00;
  dac.colour = default_palette();
  vram.assign(installed_vram_bytes(memory_code_), 0);
  written.mark_all();
  latch_ = {};
  picture_drawn_ = false;
  update_window();
}

// Block numbers follow Q5820::Block: 0 sequencer, 1 GC, 2 CRTC, 3 attribute.
uint8_t Device::raw(int block, uint8_t index) const {
  switch (block) {
    case 0: return index < seq.regs.size() ? seq.regs[index] : 0x00;
    case 1: return gc.regs[index];
    case 2: return crtc.regs[index];
    case 3: return index < attr.regs.size() ? attr.regs[index] : 0x00;
    default: return 0x00;
  }
}

void Device::set_raw(int block, uint8_t index, uint8_t value) {
  switch (block) {
    case 0:
      if (index < seq.regs.size()) seq.regs[index] = value;
      break;
    case 1: gc.regs[index] = value; break;
    case 2: crtc.regs[index] = value; break;
    case 3:
      if (index < attr.regs.size()) attr.regs[index] = value;
      break;
    default: break;
  }
  update_window();
}

}  // namespace emu::vga
