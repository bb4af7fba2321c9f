// DAC: 3C6h pel mask, 3C7h read index (reads the DAC state), 3C8h write
// index, 3C9h data: red, green, blue of 6 bits each; the index advances
// after the third component.
#include "emu/ports.h"
#include "emu/vga/device.h"

namespace emu::vga {

uint8_t Device::dac_read(uint16_t port) {
  switch (port) {
    case ports::kDacPelMask: return dac.pel_mask;
    case ports::kDacReadIndex: return dac.last_was_read ? 0x00 : 0x03;
    case ports::kDacWriteIndex: return dac.write_index;
    case ports::kDacData: {
      const uint8_t v = dac.colour[dac.read_index][dac.read_phase];
      if (++dac.read_phase == 3) {
        dac.read_phase = 0;
        ++dac.read_index;
      }
      return v;
    }
    default: return 0xFF;
  }
}

void Device::dac_write(uint16_t port, uint8_t value) {
  switch (port) {
    case ports::kDacPelMask: dac.pel_mask = value; break;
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
    default: break;
  }
}

// The data port's writes one after the other, the DAC's position kept in
// locals (the bytes could be anywhere, the DAC's own state among them, as
// far as the compiler knows).
void Device::dac_write_string(const uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count && dac.write_phase != 0) dac_write(ports::kDacData, bytes[i++]);
  // Whole colours from the first component on, straight into the DAC.
  uint8_t index = dac.write_index;
  const std::size_t whole = (count - i) / 3;
  for (std::size_t k = 0; k < whole; ++k, i += 3) {
    std::array<uint8_t, 3>& c = dac.colour[index++];
    c[0] = bytes[i] & 0x3F;
    c[1] = bytes[i + 1] & 0x3F;
    c[2] = bytes[i + 2] & 0x3F;
  }
  if (whole > 0) {
    dac.pending = dac.colour[uint8_t(index - 1)];  // as the last colour left it
    dac.write_index = index;
  }
  while (i < count) dac_write(ports::kDacData, bytes[i++]);
}

}  // namespace emu::vga
