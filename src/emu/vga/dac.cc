// DAC: 3C6h pel mask, 3C7h read index (reads the DAC state), 3C8h write
// index, 3C9h data: red, green, blue of 6 bits each; the index advances
// after the third component.
#include "emu/ports.h"
#include "emu/vga/device.h"

namespace emu::vga {

uint8_t Device::dac_read(uint16_t port) {
  switch (port) {
    case ports::kDacPelMask:
      return dac.pel_mask;
    case ports::kDacReadIndex:
      return dac.last_was_read ? 0x00 : 0x03;
    case ports::kDacWriteIndex:
      return dac.write_index;
    case ports::kDacData: {
      const uint8_t v = dac.colour[dac.read_index][dac.read_phase];
      if (++dac.read_phase == 3) {
        dac.read_phase = 0;
        ++dac.read_index;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void Device::dac_write(uint16_t port, uint8_t value) {
  switch (port) {
    case ports::kDacPelMask:
      dac.pel_mask = value;
      break;
    case ports::kDacReadIndex:
      dac.read_index = value;
      dac.read_phase = 0;
      dac.last_was_read = true;
      break;
    case ports::kDacWriteIndex:
      dac.write_index = value;
      dac.write_phase = 0;
      dac.last_was_read = false;
      break;
    case ports::kDacData:
      dac.pending[dac.write_phase] = value & 0x3F;
      if (++dac.write_phase == 3) {
        dac.write_phase = 0;
        dac.colour[dac.write_index] = dac.pending;
        ++dac.write_index;
      }
      break;
    default:
      break;
  }
}

}  // namespace emu::vga
