// Graphics controller, ports 3CEh (index) and 3CFh (data), with the
// controller's own registers behind the access control register GC FFh.
//   00h set/reset  01h enable set/reset  02h colour compare
//   03h data rotate (bits 0-2 count, bits 3-4 function: copy, AND, OR, XOR)
//   04h read map select  05h mode (bits 0-1 write mode, bit 3 read mode,
//       bit 4 odd/even reads, bit 5 CGA shift, bit 6 256-colour shift)
//   06h misc (bit 0 graphics, bit 1 chain odd/even, bits 2-3 memory map)
//   07h colour don't care  08h bit mask
//   0Ah bit 7 interlace (access 07h); bits 0-6 plain
//   10h write bank, 11h read bank (bit 7 enables, bits 0-6 64 KB bank; access 07h)
//   12h configuration (bits 0-1 memory strap, read-only; access 03h)
//   13h refresh configuration (access 03h)
//   14h extended display mode (access 07h)
//   15h clock select bits 0-2, 16h, 17h plain, 18h timing options (access 07h)
//   FFh access control: 03h opens 12h/13h, 07h opens all; reads the
//       identification strap while it holds 00h
// With a plain VGA (no controller answering the probe) the extensions are
// absent: they read 00h and ignore writes, but GC FFh still reads back the
// identification value.
#include "emu/vga/device.h"

namespace emu::vga {

bool Device::gc_level3() const { return gc.access() == 0x03 || gc.access() == 0x07; }
bool Device::gc_level7() const { return gc.access() == 0x07; }

uint8_t Device::gc_read() const {
  const uint8_t i = gc.index;
  if (i <= 0x08) return gc.regs[i];
  if (i == 0xFF) return gc.regs[0xFF] == 0x00 ? id_ : gc.regs[0xFF];
  if (!present()) return 0x00;
  switch (i) {
    case 0x0A:  // bit 7 interlace behind access 07h
      return gc_level7() ? gc.regs[i] : uint8_t(gc.regs[i] & 0x7F);
    case 0x12:
    case 0x13: return gc_level3() ? gc.regs[i] : 0x00;
    case 0x10:
    case 0x11:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18: return gc_level7() ? gc.regs[i] : 0x00;
    default: return 0x00;
  }
}

void Device::gc_write(uint8_t value) {
  const uint8_t i = gc.index;
  if (i == 0xFF) {  // access control: stores any value
    gc.regs[0xFF] = value;
    return;
  }
  if (i <= 0x08) {
    gc.regs[i] = value;
    update_window();
    return;
  }
  if (!present()) return;
  switch (i) {
    case 0x0A: gc.regs[i] = gc_level7() ? value : uint8_t((gc.regs[i] & 0x80) | (value & 0x7F)); break;
    case 0x12:  // the memory strap bits stay
      if (gc_level3()) gc.regs[i] = uint8_t((value & 0xFC) | (gc.regs[i] & 0x03));
      break;
    case 0x13:
      if (gc_level3()) gc.regs[i] = value;
      break;
    case 0x10:
    case 0x11:
    case 0x14:
      if (gc_level7()) {
        gc.regs[i] = value;
        update_window();
      }
      break;
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
      if (gc_level7()) gc.regs[i] = value;
      break;
    default: break;
  }
}

ExtMode Device::ext_mode() const {
  const int m = gc.ext_mode_bits();
  return m <= 4 ? ExtMode(m) : ExtMode::kStandard;
}

}  // namespace emu::vga
