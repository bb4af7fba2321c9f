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

// clang-format off
constexpr FormatTraits kFormats[] = {
  // format                 char_width bytes/pixel indexed clock
  {PixelFormat::kText,      8,         1,          true,   CharClock::kDots},
  {PixelFormat::kPlanar4,   8,         1,          true,   CharClock::kDots},
  {PixelFormat::kCga2,      8,         1,          true,   CharClock::kDots},
  {PixelFormat::kChain256,  4,         1,          true,   CharClock::kDots},
  {PixelFormat::kPacked8,   8,         1,          true,   CharClock::kEight},
  {PixelFormat::kDirect555, 8,         2,          false,  CharClock::kEightOrFour},
  {PixelFormat::kDirect565, 8,         2,          false,  CharClock::kEightOrFour},
  {PixelFormat::kDirect24,  8,         3,          false,  CharClock::kEightOrFour},
};
// The linear formats by GC 14h bits 0-2 (ExtMode).
constexpr PixelFormat kExtFormats[] = {
  PixelFormat::kPlanar4, PixelFormat::kPacked8, PixelFormat::kDirect555, PixelFormat::kDirect565,
  PixelFormat::kDirect24,
};
// clang-format on

PixelFormat format_of(const Device& d) {
  if (!d.attr.graphics()) return PixelFormat::kText;
  if (d.ext_mode() != ExtMode::kStandard) return kExtFormats[int(d.ext_mode())];
  if (d.gc.shift_256()) return PixelFormat::kChain256;
  if (d.gc.cga_shift()) return PixelFormat::kCga2;
  return PixelFormat::kPlanar4;
}

}  // namespace

const FormatTraits& traits_of(PixelFormat format) { return kFormats[int(format)]; }

Geometry Geometry::of(const Device& d) {
  Geometry g;
  g.format = format_of(d);
  g.chars = d.crtc.display_end_chars();
  g.interlaced = d.present() && d.gc.interlace();
  g.start = d.crtc.start_address();
  g.step = d.crtc.offset() * 2;
  if (g.interlaced) g.step /= 2;
  if (d.crtc.dword_mode()) {
    g.address_shift = 2;
  } else if (!d.crtc.byte_mode()) {
    g.address_shift = 1;
  }
  g.scan_per_row = d.crtc.scan_lines_a_row();
  const int doubling = d.crtc.double_scan() ? 2 : 1;
  const int lines = d.crtc.display_end_lines() * (g.interlaced ? 2 : 1) / doubling;

  if (g.format == PixelFormat::kText) {
    g.dots = d.seq.eight_dot_chars() ? 8 : 9;
    g.cols = g.chars;
    g.rows = lines / g.scan_per_row;
    g.width = g.cols * g.dots;
    g.height = g.rows * g.scan_per_row;
    return g;
  }
  // Rows of several scan lines repeat their memory unless CRTC 17h bits 0-1
  // put the scan line into address bits 13-14 (the CGA interleave).
  int variants = (d.crtc.scan_into_a13() ? 2 : 1) * (d.crtc.scan_into_a14() ? 2 : 1);
  if (variants > g.scan_per_row) variants = g.scan_per_row;
  g.repeat = g.scan_per_row / variants;
  g.height = lines / g.repeat;
  const FormatTraits& t = traits_of(g.format);
  // The planar formats fetch a byte of each plane a character clock, two
  // with the 16-dot clock.
  const bool planar = g.format == PixelFormat::kPlanar4 || g.format == PixelFormat::kCga2;
  if (planar && d.gc.sixteen_dot_clock()) g.bytes_per_char = 2;
  g.bytes_per_pixel = t.bytes_per_pixel;
  g.width = g.chars * t.char_width * g.bytes_per_char / t.bytes_per_pixel;
  return g;
}

uint32_t Geometry::address(const Device& d, uint32_t ma, int scan) const {
  uint32_t a = ma;
  if (address_shift == 1) {  // word mode: bit 13 or 15 of the counter into bit 0
    a = ((ma << 1) & 0xFFFF) | ((ma >> d.crtc.word_wrap_bit()) & 1) | ((ma << 1) & ~0xFFFFu);
  }
  // The chained mode keeps its four pixels at one planar address (see
  // device.h), so dword mode counts planar addresses as they are.
  if (d.crtc.scan_into_a13()) a = (a & ~0x2000u) | (uint32_t(scan & 1) << 13);
  if (d.crtc.scan_into_a14()) a = (a & ~0x4000u) | (uint32_t((scan >> 1) & 1) << 14);
  return a;
}

// Dot clocks by (Misc bits 2-3, GC 15h bits 0-2), in MHz; 0 = no clock there.
// clang-format off
static constexpr double kExtendedClocks[2][8] = {
  // GC 15h:  0      1     2      3      4     5      6  7
  /* 08h */ {40.0,   0,    50.0,  78.7,  36.0, 44.9,  0, 0},
  /* 0Ch */ {80.0,   31.5, 54.6,  65.0,  73.6, 93.0,  0, 0},
};
// clang-format on

MonitorTiming Device::timing() const {
  MonitorTiming t;
  const int gc15 = present() ? gc.clock_select() : 0;
  double vclk = 0;
  switch (misc.clock_select()) {
    case 0: vclk = 25.175; break;
    case 1: vclk = 28.322; break;
    case 2: vclk = kExtendedClocks[0][gc15]; break;
    case 3: vclk = kExtendedClocks[1][gc15]; break;
  }
  const bool two_per_clock = present() && crtc.two_pixels_a_clock();
  const Geometry g = Geometry::of(*this);
  // Dot clocks a character clock lasts.
  double k = 8;
  switch (traits_of(g.format).clock) {
    case CharClock::kEight: k = 8; break;
    case CharClock::kEightOrFour: k = gc.two_bytes_a_clock() ? 4 : 8; break;
    case CharClock::kDots:
      if (present() && gc.sixteen_dot_clock()) {
        k = 16;
      } else {
        k = seq.eight_dot_chars() ? 8 : 9;
        if (seq.dot_clock_halved()) k *= 2;
      }
      break;
  }
  if (two_per_clock) k /= 2;
  t.pixel_clock_mhz = vclk * (two_per_clock ? 2 : 1);
  t.horizontal_khz = vclk * 1000.0 / (crtc.horizontal_total() * k);
  t.vertical_hz = t.horizontal_khz * 1000.0 / crtc.vertical_total();
  t.interlaced = g.interlaced;
  return t;
}

}  // namespace emu::vga
