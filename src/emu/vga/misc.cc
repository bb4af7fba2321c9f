// Port decoding, Misc Output (3C2h write, 3CCh read) and input status 1
// (3DAh; 3BAh while Misc bit 0 is clear). Reading input status 1 resets the
// attribute flip-flop and toggles the display-enable and vertical-retrace
// bits, so a program that waits for either edge goes on at once.
// The CRTC answers at 3D4h/3D5h always and at 3B4h/3B5h while Misc bit 0
// is clear, so a mode set may program the CRTC before it writes Misc.
// Ports the controller does not decode read FFh.
#include "emu/vga/device.h"

namespace emu::vga {

bool Device::crtc_port(uint16_t port) const {
  if ((port & 0xFFF0) == 0x3D0) return true;
  return (port & 0xFFF0) == 0x3B0 && !(misc.output & 0x01);
}

uint8_t Device::input_status_1() {
  attr.data_next = false;
  misc.status ^= 0x09;
  return misc.status;
}

uint8_t Device::io_read(uint16_t port) {
  if (crtc_port(port)) {
    switch (port & 0x0F) {
      case 0x4: return crtc.index;
      case 0x5: return crtc_read();
      case 0xA: return input_status_1();
      default: return 0xFF;
    }
  }
  switch (port) {
    case 0x3C0: return attr_read_index();
    case 0x3C1: return attr_read_data();
    case 0x3C2: return 0x10;  // input status 0: switch sense
    case 0x3C4: return seq.index;
    case 0x3C5: return seq_read();
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: return dac_read(port);
    case 0x3CC: return misc.output;
    case 0x3CE: return gc.index;
    case 0x3CF: return gc_read();
    default: return 0xFF;
  }
}

void Device::io_write(uint16_t port, uint8_t value) {
  if (crtc_port(port)) {
    switch (port & 0x0F) {
      case 0x4: crtc.index = value; break;
      case 0x5: crtc_write(value); break;
      default: break;  // feature control and the rest
    }
    return;
  }
  switch (port) {
    case 0x3C0: attr_write(value); break;
    case 0x3C2: misc.output = value; break;
    case 0x3C4: seq.index = value; break;
    case 0x3C5: seq_write(value); break;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: dac_write(port, value); break;
    case 0x3CE: gc.index = value; break;
    case 0x3CF: gc_write(value); break;
    default: break;
  }
}

}  // namespace emu::vga
