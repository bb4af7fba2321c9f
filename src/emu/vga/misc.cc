// Port decoding, Misc Output (3C2h write, 3CCh read) and input status 1
// (3DAh; 3BAh while Misc bit 0 is clear). Reading input status 1 resets the
// attribute flip-flop and toggles the display-enable and vertical-retrace
// bits, so a program that waits for either edge goes on at once.
// The CRTC answers at 3D4h/3D5h always and at 3B4h/3B5h while Misc bit 0
// is clear, so a mode set may program the CRTC before it writes Misc.
// Ports the controller does not decode read FFh.
#include "emu/ports.h"
#include "emu/vga/device.h"

namespace emu::vga {

bool Device::crtc_port(uint16_t port) const {
  constexpr uint16_t kColour = ports::kCrtcIndex & 0xFFF0, kMono = kColour - ports::kMonoOffset;
  if ((port & 0xFFF0) == kColour) return true;
  return (port & 0xFFF0) == kMono && !misc.colour_addresses();
}

uint8_t Device::input_status_1() {
  attr.data_next = false;
  misc.status ^= 0x09;
  return misc.status;
}

uint8_t Device::io_read(uint16_t port) {
  if (crtc_port(port)) {
    switch (port & 0x0F) {
      case ports::kCrtcIndex & 0x0F: return crtc.index;
      case ports::kCrtcData & 0x0F: return crtc_read();
      case ports::kInputStatus1 & 0x0F: return input_status_1();
      default: return 0xFF;
    }
  }
  switch (port) {
    case ports::kAttrIndex: return attr_read_index();
    case ports::kAttrData: return attr_read_data();
    case ports::kMiscWrite: return 0x10;  // input status 0: switch sense
    case ports::kSeqIndex: return seq.index;
    case ports::kSeqData: return seq_read();
    case ports::kDacPelMask:
    case ports::kDacReadIndex:
    case ports::kDacWriteIndex:
    case ports::kDacData: return dac_read(port);
    case ports::kMiscRead: return misc.output;
    case ports::kGcIndex: return gc.index;
    case ports::kGcData: return gc_read();
    default: return 0xFF;
  }
}

void Device::io_write(uint16_t port, uint8_t value) {
  if (crtc_port(port)) {
    switch (port & 0x0F) {
      case ports::kCrtcIndex & 0x0F: crtc.index = value; break;
      case ports::kCrtcData & 0x0F: crtc_write(value); break;
      default: break;  // feature control and the rest
    }
    return;
  }
  switch (port) {
    case ports::kAttrIndex: attr_write(value); break;
    case ports::kMiscWrite: misc.output = value; break;
    case ports::kSeqIndex: seq.index = value; break;
    case ports::kSeqData: seq_write(value); break;
    case ports::kDacPelMask:
    case ports::kDacReadIndex:
    case ports::kDacWriteIndex:
    case ports::kDacData: dac_write(port, value); break;
    case ports::kGcIndex: gc.index = value; break;
    case ports::kGcData: gc_write(value); break;
    default: break;
  }
}

// The port is decoded once: the DAC's data port takes a palette load in one
// loop, the others byte by byte.
void Device::io_write_string(uint16_t port, const uint8_t* bytes, std::size_t count) {
  if (port == ports::kDacData && !crtc_port(port)) {
    dac_write_string(bytes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) io_write(port, bytes[i]);
}

}  // namespace emu::vga
