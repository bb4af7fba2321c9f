// CRT controller, ports 3D4h/3D5h (3B4h/3B5h too while Misc bit 0 is clear).
//   00h-18h the VGA timing and addressing registers; 00h-07h ignore writes
//       while 11h bit 7 is set, except 07h bit 4 (line compare bit 8)
//   81h bit 0 offset bit 8
//   82h bit 0 horizontal total bit 8, bit 1 display end bit 8, bit 2 blank
//       start bit 8, bit 4 retrace start bit 8, bit 3 blank end bit 6
//   83h bit 0 vertical total bit 10, bit 2 blank start bit 10, bit 4 retrace
//       start bit 10, bit 5 two pixels a clock
//   81h-83h open only while FFh holds 01h; FFh exists with the controller only
#include "emu/vga/device.h"

namespace emu::vga {

uint8_t Device::crtc_read() const {
  const uint8_t i = crtc.index;
  if (i <= 0x18) return crtc.regs[i];
  if (!present()) return 0x00;
  if (i == 0xFF) return crtc.regs[0xFF];
  if (i >= 0x81 && i <= 0x83) return crtc.regs[0xFF] == 0x01 ? crtc.regs[i] : 0x00;
  return 0x00;
}

void Device::crtc_write(uint8_t value) {
  const uint8_t i = crtc.index;
  const bool protect = crtc.protected_timings();
  if (i <= 0x06) {
    if (!protect) crtc.regs[i] = value;
    return;
  }
  if (i == 0x07) {
    crtc.regs[i] = protect ? uint8_t((crtc.regs[i] & ~0x10) | (value & 0x10)) : value;
    return;
  }
  if (i <= 0x18) {
    crtc.regs[i] = value;
    return;
  }
  if (!present()) return;
  if (i == 0xFF) {
    crtc.regs[0xFF] = value;
  } else if (i >= 0x81 && i <= 0x83 && crtc.regs[0xFF] == 0x01) {
    crtc.regs[i] = value;
  }
}

}  // namespace emu::vga
