// Display geometry and clocks from the registers.
//   width:  CRTC 01h + 1 (+ 256 with CRTC 82h bit 1) character clocks; a
//           character is 9 or 8 dots in text (sequencer 01h bit 0), 8 pixels
//           in the planar and packed modes (16 with GC 14h bit 3), 4 pixels
//           of 8-bit colour in mode 13h, 8 bytes in the direct-colour modes.
//   height: CRTC 12h + 1 with bits 8 and 9 in CRTC 07h bits 1 and 6; CRTC
//           09h bit 7 and a row of several scan lines without address
//           substitution repeat lines; interlace (GC 0Ah bit 7) shows two
//           fields, so twice the lines, and the offset then covers two lines.
//   pitch:  CRTC 13h (+ 256 with CRTC 81h bit 0) x 2 address counter steps;
//           bytes, words or dwords as CRTC 17h bit 6 and 14h bit 6 say; the
//           linear modes count 8 bytes a step (16 bytes per unit of offset).
#include "emu/vga/geometry.h"

#include "emu/q5820.h"

namespace emu::vga {

namespace {

int display_end_chars(const Device& d) {
  return d.crtc.regs[0x01] + ((d.crtc.regs[0x82] & 0x02) ? 256 : 0) + 1;
}

int display_end_lines(const Device& d) {
  const uint8_t ov = d.crtc.regs[0x07];
  return d.crtc.regs[0x12] + ((ov & 0x02) ? 0x100 : 0) + ((ov & 0x40) ? 0x200 : 0) + 1;
}

PixelFormat format_of(const Device& d) {
  if (!(d.attr.regs[0x10] & 0x01)) return PixelFormat::text;
  switch (d.ext_mode()) {
    case ExtMode::packed8: return PixelFormat::packed8;
    case ExtMode::direct555: return PixelFormat::direct555;
    case ExtMode::direct565: return PixelFormat::direct565;
    case ExtMode::direct24: return PixelFormat::direct24;
    case ExtMode::standard: break;
  }
  if (d.gc.regs[0x05] & 0x40) return PixelFormat::chain256;
  if (d.gc.regs[0x05] & 0x20) return PixelFormat::cga2;
  return PixelFormat::planar4;
}

}  // namespace

Geometry Geometry::of(const Device& d) {
  Geometry g;
  g.format = format_of(d);
  g.chars = display_end_chars(d);
  g.interlaced = d.present() && (d.gc.regs[0x0A] & 0x80);
  g.start = (uint32_t(d.crtc.regs[0x0C]) << 8) | d.crtc.regs[0x0D];
  const uint32_t offset = d.crtc.regs[0x13] + ((d.crtc.regs[0x81] & 0x01) ? 0x100 : 0);
  g.step = offset * 2;
  if (g.interlaced) g.step /= 2;
  if (d.crtc.regs[0x14] & 0x40) {
    g.address_shift = 2;
  } else if (!(d.crtc.regs[0x17] & 0x40)) {
    g.address_shift = 1;
  }
  g.scan_per_row = (d.crtc.regs[0x09] & 0x1F) + 1;
  const int doubling = (d.crtc.regs[0x09] & 0x80) ? 2 : 1;
  const int lines = display_end_lines(d) * (g.interlaced ? 2 : 1) / doubling;

  if (g.format == PixelFormat::text) {
    g.dots = (d.seq.regs[1] & 0x01) ? 8 : 9;
    g.cols = g.chars;
    g.rows = lines / g.scan_per_row;
    g.width = g.cols * g.dots;
    g.height = g.rows * g.scan_per_row;
    return g;
  }
  // Rows of several scan lines repeat their memory unless CRTC 17h bits 0-1
  // put the scan line into address bits 13-14 (the CGA interleave).
  int variants = ((d.crtc.regs[0x17] & 0x01) ? 1 : 2) * ((d.crtc.regs[0x17] & 0x02) ? 1 : 2);
  if (variants > g.scan_per_row) variants = g.scan_per_row;
  g.repeat = g.scan_per_row / variants;
  g.height = lines / g.repeat;
  switch (g.format) {
    case PixelFormat::planar4:
    case PixelFormat::cga2:
      g.bytes_per_char = (d.gc.regs[0x14] & 0x08) ? 2 : 1;
      g.width = g.chars * 8 * g.bytes_per_char;
      break;
    case PixelFormat::chain256: g.width = g.chars * 4; break;
    case PixelFormat::packed8: g.width = g.chars * 8; break;
    case PixelFormat::direct555:
    case PixelFormat::direct565:
      g.bytes_per_pixel = 2;
      g.width = g.chars * 8 / 2;
      break;
    case PixelFormat::direct24:
      g.bytes_per_pixel = 3;
      g.width = g.chars * 8 / 3;
      break;
    case PixelFormat::text: break;
  }
  return g;
}

uint32_t Geometry::address(const Device& d, uint32_t ma, int scan) const {
  uint32_t a = ma;
  if (address_shift == 1) {  // word mode: bit 13 or 15 of the counter into bit 0
    const int wrap_bit = (d.crtc.regs[0x17] & 0x20) ? 15 : 13;
    a = ((ma << 1) & 0xFFFF) | ((ma >> wrap_bit) & 1) | ((ma << 1) & ~0xFFFFu);
  }
  // The chained mode keeps its four pixels at one planar address (see
  // device.h), so dword mode counts planar addresses as they are.
  if (!(d.crtc.regs[0x17] & 0x01)) a = (a & ~0x2000u) | (uint32_t(scan & 1) << 13);
  if (!(d.crtc.regs[0x17] & 0x02)) a = (a & ~0x4000u) | (uint32_t((scan >> 1) & 1) << 14);
  return a;
}

// Dot clocks by (Misc bits 2-3, GC 15h bits 0-2), in MHz; 0 = no clock there.
// clang-format off
static constexpr double extended_clocks[2][8] = {
  // GC 15h:  0      1     2      3      4     5      6  7
  /* 08h */ {40.0,   0,    50.0,  78.7,  36.0, 44.9,  0, 0},
  /* 0Ch */ {80.0,   31.5, 54.6,  65.0,  73.6, 93.0,  0, 0},
};
// clang-format on

}  // namespace emu::vga

namespace emu::vga {

MonitorTiming Device::timing() const {
  MonitorTiming t;
  const int select = (misc.output >> 2) & 3;
  const int gc15 = present() ? (gc.regs[0x15] & 7) : 0;
  double vclk = 0;
  switch (select) {
    case 0: vclk = 25.175; break;
    case 1: vclk = 28.322; break;
    case 2: vclk = extended_clocks[0][gc15]; break;
    case 3: vclk = extended_clocks[1][gc15]; break;
  }
  const bool two_per_clock = present() && (crtc.regs[0x83] & 0x20);
  const Geometry g = Geometry::of(*this);
  // Dot clocks a character clock lasts.
  double k = 8;
  switch (g.format) {
    case PixelFormat::packed8: k = 8; break;
    case PixelFormat::direct555:
    case PixelFormat::direct565:
    case PixelFormat::direct24: k = (gc.regs[0x18] & 0x40) ? 4 : 8; break;
    default:
      if (present() && (gc.regs[0x14] & 0x08)) {
        k = 16;
      } else {
        k = (seq.regs[1] & 0x01) ? 8 : 9;
        if (seq.regs[1] & 0x08) k *= 2;
      }
      break;
  }
  if (two_per_clock) k /= 2;
  const int htotal = crtc.regs[0x00] + ((crtc.regs[0x82] & 0x01) ? 0x100 : 0) + 5;
  const uint8_t ov = crtc.regs[0x07];
  const int vtotal = crtc.regs[0x06] + ((ov & 0x01) ? 0x100 : 0) + ((ov & 0x20) ? 0x200 : 0) +
                     ((crtc.regs[0x83] & 0x01) ? 0x400 : 0) + 2;
  t.pixel_clock_mhz = vclk * (two_per_clock ? 2 : 1);
  t.horizontal_khz = vclk * 1000.0 / (htotal * k);
  t.vertical_hz = t.horizontal_khz * 1000.0 / vtotal;
  t.interlaced = g.interlaced;
  return t;
}

}  // namespace emu::vga
