// One picture of what the emulated monitor shows, read from the controller's
// registers and video memory only. The snapshot writer and every display
// back end take it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emu/shared_array.h"

namespace emu {

struct Edid;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// The scan timings the controller sends out, as a monitor measures them.
struct MonitorTiming {
  double pixel_clock_mhz = 0;
  double horizontal_khz = 0;
  double vertical_hz = 0;  // the field rate when interlaced
  bool interlaced = false;
};

/// A font of 256 glyphs, code 00h first: one byte a glyph row, bit 7 the
/// leftmost pixel, `height` rows a glyph, `stride` bytes from one glyph to
/// the next. Cheap to copy: the rows are the BIOS's own tables or a copy
/// that every copy of the frame shares.
struct Font {
  const uint8_t* rows = nullptr;
  int height = 0;
  int stride = 0;
  std::shared_ptr<const std::vector<uint8_t>> copy;  // holds `rows` when they were read out of video memory

  bool valid() const { return rows != nullptr && height > 0; }
  const uint8_t* glyph(uint8_t code) const { return rows + std::size_t(code) * std::size_t(stride); }
};

struct Frame {
  uint16_t mode = 0x03;       // the BIOS/VESA mode number the BIOS last set
  bool text = true;           // a text mode: `cells` holds the screen
  int width = 0, height = 0;  // pixels of the displayed picture
  // The height of a pixel over its width on a 4:3 monitor that the picture
  // fills: 3 x width / (4 x height); 1.0 for 640x480, 1.2 for 320x200.
  double pixel_aspect = 1.0;

  // Every mode: the picture. For modes of 256 colours or fewer `indexed` is
  // true and `index` holds one palette index a pixel; `rgb` is always filled,
  // three bytes a pixel, row after row. Copies of a frame share these two
  // (emu/shared_array.h).
  SharedArray<uint8_t> rgb;
  bool indexed = false;
  SharedArray<uint8_t> index;
  std::vector<Rgb> palette;  // the hardware palette the indices refer to

  // Text modes: the cells (character in the low byte, attribute in the high
  // byte), row after row, and the cursor.
  int cols = 0, rows = 0;
  std::vector<uint16_t> cells;
  int cursor_col = 0, cursor_row = 0;  // from 0
  bool cursor_visible = false;
  uint8_t cursor_start = 0, cursor_end = 0;  // scan lines
  int char_height = 16;                      // scan lines per character row
  bool blink_enabled = true;                 // attribute bit 7 blinks (else bright background)
  std::array<Rgb, 16> text_colours{};        // the 16 colours attributes name, as displayed

  // The font the card draws characters with: in a text mode the one in
  // plane 2 of video memory that attributes with bit 3 clear select (the
  // BIOS loads it at each mode set); in a graphics mode the one the BIOS
  // draws its text with. Not valid in a frame made without either.
  Font font;

  // The signal: its timings, and whether the attached monitor syncs to them.
  // The picture above is the video output either way; a monitor out of range
  // shows its own notice in place of it.
  MonitorTiming timing;
  const char* monitor = "multisync";  // the monitor's name (emu/monitor.h)
  bool in_range = true;
  // The EDID of a monitor known by one (emu/edid.h), else null; `monitor`
  // then points at its name, which lives as long as this frame holds it.
  std::shared_ptr<const Edid> monitor_edid;
  // The monitor's own 8x16 font, in which it writes its notices.
  Font notice_font;
};

}  // namespace emu
