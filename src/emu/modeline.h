// The exact timing the card sends, read from its registers: what a monitor
// on the cable receives, in dot clocks and scan lines, and its X11 Modeline.
//
// The clock and the character clock come from the card's own measurement
// (the frame's timing, emu/vga/geometry.cc); the positions from the CRT
// controller:
//   horizontal, in character clocks: total 00h, display end 01h, retrace
//     start 04h (bit 8 in 82h bit 4), retrace end 05h bits 0-4 (the low five
//     bits of the count it ends at), retrace skew 05h bits 5-6
//   vertical, in scan lines: total 06h, display end 12h, retrace start 10h
//     (bits 8-9 in 07h bits 2 and 7, bit 10 in 83h bit 4), retrace end 11h
//     bits 0-3 (the low four bits of the line it ends at)
//   polarity: Misc Output bit 6 set is a negative horizontal sync, bit 7 a
//     negative vertical sync
// An interlaced signal counts the lines of a field; its Modeline, as X
// takes one, counts both fields, so its vertical numbers are doubled and
// the field rate stays what the monitor measures.
#pragma once
#include <string>
#include <string_view>

#include "emu/frame.h"
#include "emu/q5820.h"

namespace emu {

struct CardTiming {
  double pixel_clock_mhz = 0;  // the dot clock on the cable
  // Dot clocks from the start of the line.
  int h_display = 0, h_sync_start = 0, h_sync_end = 0, h_total = 0;
  // Scan lines from the top of the frame (both fields when interlaced).
  int v_display = 0, v_sync_start = 0, v_sync_end = 0, v_total = 0;
  bool h_sync_negative = false, v_sync_negative = false;
  bool interlaced = false;
  // The doubling: dot clocks a pixel of the picture lasts (2 in mode 13h,
  // 1.5 for three bytes a pixel sent two a clock) and scan lines a row of
  // pixels lasts (2 with double scan or rows repeated, as in mode 13h).
  double dots_per_pixel = 1, lines_per_pixel = 1;
  int width = 0, height = 0;  // the picture, as the frame has it

  /// The line rate: the Frame's horizontal_khz.
  double horizontal_khz() const { return h_total ? pixel_clock_mhz * 1000.0 / h_total : 0; }
  /// The field rate: the Frame's vertical_hz.
  double vertical_hz() const { return v_total ? horizontal_khz() * 1000.0 / v_total * (interlaced ? 2 : 1) : 0; }
  /// Whether the numbers run in the order a Modeline needs (display, sync
  /// start, sync end, total, each no smaller than the one before, and a
  /// clock that runs); "" when they do, else what is wrong: "no clock",
  /// "the horizontal sync never starts" (its start lies past the total),
  /// "the horizontal sync runs outside the line", and so for the vertical.
  std::string out_of_order() const;
};

/// The timing `card` sends while it shows `frame` (its render() now); all
/// zero when its clock is stopped.
CardTiming card_timing(const Q5820& card, const Frame& frame);

/// The X11 Modeline: `Modeline "1024x768" 65.000 1024 1048 1184 1344 768
/// 771 777 806 -HSync -VSync`, with " Interlace" after an interlaced
/// timing. The numbers are the signal's, doubling included (mode 13h is
/// 640 dots by 400 lines).
std::string modeline(const CardTiming& t, std::string_view name);

}  // namespace emu
