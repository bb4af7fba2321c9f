// Sequencer, ports 3C4h (index) and 3C5h (data).
//   00h reset          bits 0-1 (kept, no effect on the model)
//   01h clocking mode  bit 0 8-dot characters, bit 3 dot clock / 2, bit 5 screen off
//   02h map mask       bits 0-3 planes a CPU write reaches
//   03h character map  bits 2,3,5 font A (attribute bit 3 set), bits 0,1,4 font B
//   04h memory mode    bit 2 sequential (clear: odd/even), bit 3 chain-4
#include "emu/vga/device.h"

namespace emu::vga {

uint8_t Device::seq_read() const {
  if (seq.index < seq.regs.size()) return seq.regs[seq.index];
  return 0x00;
}

void Device::seq_write(uint8_t value) {
  switch (seq.index) {
    case 0x00:  // reset
    case 0x01:  // clocking mode
    case 0x02:  // map mask
    case 0x03:  // character map select
      seq.regs[seq.index] = value;
      break;
    case 0x04:  // memory mode: selects the window decoding
      seq.regs[4] = value;
      update_window();
      break;
    default:  // no register there
      break;
  }
}

}  // namespace emu::vga
