// What the CRT controller and the mode registers make of the picture: its
// size, how display lines map to video memory, and the clocks.
#pragma once
#include <cstdint>

#include "emu/vga/device.h"

namespace emu::vga {

// How the bytes of a display line become pixels. A new format gets a row in
// the format table of geometry.cc and a case in the renderer's line fetch.
enum class PixelFormat { kText, kPlanar4, kCga2, kChain256, kPacked8, kDirect555, kDirect565, kDirect24 };

// How many dot clocks a character clock lasts.
enum class CharClock : uint8_t {
  kDots,         // 8 or 9 dots (sequencer 01h), doubled by 01h bit 3; 16 with GC 14h bit 3
  kEight,        // 8
  kEightOrFour,  // 8, or 4 on a card strapped for two bytes a dot clock (GC 18h bit 6)
};

/// What differs between the pixel formats.
struct FormatTraits {
  PixelFormat format;
  int char_width;       // pixels of one byte a pixel that a character clock shows
  int bytes_per_pixel;  // 2 and 3 in the direct-colour formats
  bool indexed;         // pixels are palette indices (else RGB)
  CharClock clock;
};

/// The row of `format` in the format table.
const FormatTraits& traits_of(PixelFormat format);

struct Geometry {
  PixelFormat format = PixelFormat::kText;
  int chars = 0;              // character clocks a line displays
  int dots = 8;               // text: dots a character (8 or 9)
  int width = 0, height = 0;  // pixels of the picture (text: cells x dots, rows x char height)
  int cols = 0, rows = 0;     // text cells
  int scan_per_row = 1;       // CRTC 09h bits 0-4 + 1
  int repeat = 1;             // scan lines that show the same memory (double scan, 13h's row repeat)
  bool interlaced = false;
  uint32_t start = 0;       // CRTC 0Ch/0Dh
  uint32_t step = 0;        // address counter advance per character row
  int address_shift = 0;    // 0 byte, 1 word, 2 dword mode
  int bytes_per_char = 1;   // planar: 2 with the 16-dot character clock
  int bytes_per_pixel = 1;  // direct-colour modes

  static Geometry of(const Device& d);

  /// The memory address the address counter value `ma` reads on scan line
  /// `scan` of its row (planar address; linear byte / 8 in linear modes).
  uint32_t address(const Device& d, uint32_t ma, int scan) const;
};

}  // namespace emu::vga
