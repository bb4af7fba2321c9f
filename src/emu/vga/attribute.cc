// Attribute controller, port 3C0h (index and data through a flip-flop that
// a read of 3DAh resets) and 3C1h (data read).
//   00h-0Fh palette (6 bits)   10h mode control (bit 0 graphics, bit 1
//   monochrome attributes, bit 2 line graphics, bit 3 blink, bit 6 8-bit
//   colour, bit 7 palette bits 4-5 from 14h)   11h overscan
//   12h colour plane enable   13h horizontal pel panning   14h colour select
// Index bit 5, the palette address source, must be set for a picture.
#include "emu/vga/device.h"

namespace emu::vga {

uint8_t Device::attr_read_index() const { return attr.index; }

uint8_t Device::attr_read_data() const {
  const uint8_t i = attr.index & 0x1F;
  return i < attr.regs.size() ? attr.regs[i] : 0x00;
}

void Device::attr_write(uint8_t value) {
  if (!attr.data_next) {
    attr.index = value & 0x3F;
    attr.data_next = true;
    return;
  }
  attr.data_next = false;
  const uint8_t i = attr.index & 0x1F;
  if (i < 0x10) {
    attr.regs[i] = value & 0x3F;
  } else if (i < attr.regs.size()) {
    attr.regs[i] = value;
  }
}

uint8_t Device::dac_index(uint8_t colour) const {
  uint8_t p = attr.regs[colour & attr.colour_plane_enable()] & 0x3F;
  if (attr.palette_bits_54_from_select()) p = uint8_t((p & 0x0F) | ((attr.colour_select() & 0x03) << 4));
  p = uint8_t((p & 0x3F) | ((attr.colour_select() & 0x0C) << 4));
  return p & dac.pel_mask;
}

}  // namespace emu::vga
