#include "emu/modeline.h"

#include <cmath>

#include "base/text.h"
#include "emu/vga/device.h"

namespace emu {

namespace {

// The count at which a retrace that starts at `start` ends: the first one
// after it at which the counter, which runs from 0 to total - 1, has low
// bits (`mask`) equal to `end`. The retrace may so run past the total,
// into the next line or frame.
int retrace_end(int start, int end, int mask, int total) {
  for (int count = start + 1; count <= start + total + mask + 1; ++count)
    if (((count % total) & mask) == end) return count;
  return start + mask + 1;
}

}  // namespace

std::string CardTiming::out_of_order() const {
  if (pixel_clock_mhz <= 0 || h_total <= 0 || v_total <= 0) return "no clock";
  if (h_sync_start >= h_total) return "the horizontal sync never starts";
  if (v_sync_start >= v_total) return "the vertical sync never starts";
  if (!(h_display <= h_sync_start && h_sync_start <= h_sync_end && h_sync_end <= h_total))
    return "the horizontal sync runs outside the line";
  if (!(v_display <= v_sync_start && v_sync_start <= v_sync_end && v_sync_end <= v_total))
    return "the vertical sync runs outside the frame";
  return "";
}

CardTiming card_timing(const Q5820& card, const Frame& frame) {
  const MonitorTiming& m = frame.timing;
  vga::CrtcState crtc;
  for (int i = 0; i < 256; ++i) crtc.regs[i] = card.reg(Q5820::Block::kCrtc, uint8_t(i));
  CardTiming t;
  if (m.pixel_clock_mhz <= 0 || m.horizontal_khz <= 0) return t;
  const uint8_t* r = crtc.regs.data();

  // The card's measurement makes a line last pixel clock / line rate dot
  // clocks, which the CRT controller counts as its total in character
  // clocks: so many dot clocks to a character clock.
  const int chars = crtc.horizontal_total();
  const int dots = int(std::lround(m.pixel_clock_mhz * 1000.0 / m.horizontal_khz / chars));
  const int skew = (r[0x05] >> 5) & 3;
  const int h_sync = r[0x04] + ((r[0x82] & 0x10) ? 0x100 : 0);
  t.pixel_clock_mhz = m.pixel_clock_mhz;
  t.h_total = chars * dots;
  t.h_display = crtc.display_end_chars() * dots;
  t.h_sync_start = (h_sync + skew) * dots;
  t.h_sync_end = (retrace_end(h_sync, r[0x05] & 0x1F, 0x1F, chars) + skew) * dots;

  const int v_sync =
      r[0x10] + ((r[0x07] & 0x04) ? 0x100 : 0) + ((r[0x07] & 0x80) ? 0x200 : 0) + ((r[0x83] & 0x10) ? 0x400 : 0);
  const int fields = m.interlaced ? 2 : 1;
  t.interlaced = m.interlaced;
  t.v_total = crtc.vertical_total() * fields;
  t.v_display = crtc.display_end_lines() * fields;
  t.v_sync_start = v_sync * fields;
  t.v_sync_end = retrace_end(v_sync, r[0x11] & 0x0F, 0x0F, crtc.vertical_total()) * fields;

  const uint8_t misc = card.misc();
  t.h_sync_negative = misc & 0x40;
  t.v_sync_negative = misc & 0x80;
  t.width = frame.width;
  t.height = frame.height;
  if (frame.width > 0) t.dots_per_pixel = double(t.h_display) / frame.width;
  if (frame.height > 0) t.lines_per_pixel = double(t.v_display) / frame.height;
  return t;
}

std::string modeline(const CardTiming& t, std::string_view name) {
  std::string s = "Modeline \"" + std::string(name) + "\" " + base::formatted("%.3f", t.pixel_clock_mhz);
  for (int v :
       {t.h_display, t.h_sync_start, t.h_sync_end, t.h_total, t.v_display, t.v_sync_start, t.v_sync_end, t.v_total})
    s += " " + std::to_string(v);
  s += t.h_sync_negative ? " -HSync" : " +HSync";
  s += t.v_sync_negative ? " -VSync" : " +VSync";
  if (t.interlaced) s += " Interlace";
  return s;
}

}  // namespace emu
