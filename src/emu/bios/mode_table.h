// The video BIOS's modes: geometry, memory model, font, memory needed and the
// register values the mode set programs. The standard modes carry their whole
// register set; the extended graphics modes carry the sequencer, attribute
// and graphics-controller values of their model and take the CRT timings from
// their timing run, chosen by the refresh configuration in GC 13h.
//
// Adding a memory model: a Model value below, its operations file beside
// memory_model.h (read, write, fill and move runs of pixels, clear; the
// window base, the DAC set and the VESA layout) with its case in
// memory_model(), its rows in kModes (mode_table.cc), and on the controller's
// side a row of the format table (vga/geometry.cc) and the renderer's line
// case (vga/render.cc) when it keeps pixels in a new way, and a window kind
// (vga/memory.cc) when the CPU addresses them in a new way.
#pragma once
#include <cstdint>

namespace emu {

/// How a mode keeps its pixels (or cells).
enum class Model : uint8_t {
  kText,      // colour text at B8000h, odd/even, font in plane 2
  kMonoText,  // monochrome text at B0000h
  kCga4,      // 2 bits a pixel at B8000h, even lines at 0000h, odd at 2000h
  kCga2,      // 1 bit a pixel, same interleave
  kPlanar,    // 4 planes at A0000h, one bit a pixel in each (banked past 64 KB)
  kVga256,    // mode 13h: chain-4, one byte a pixel
  kPacked,    // one byte a pixel, linear, banked
  kDirect15,  // two bytes a pixel, 5:5:5
  kDirect16,  // two bytes a pixel, 5:6:5
  kDirect24,  // three bytes a pixel, blue, green, red
};

/// The standard VGA registers of a mode.
struct RegisterSet {
  uint8_t misc;      // Misc Output
  uint8_t seq[4];    // sequencer 01h-04h
  uint8_t crtc[25];  // CRTC 00h-18h
  uint8_t attr[20];  // attribute controller 00h-13h (14h is 00h)
  uint8_t gc[9];     // graphics controller 00h-08h
};

/// One set of CRT timings of an extended mode.
struct CrtTiming {
  uint8_t crtc[25];    // CRTC 00h-18h
  uint8_t ext[3];      // CRTC 81h-83h
  uint8_t clock_misc;  // Misc Output bits 2-3
  uint8_t clock_gc15;  // GC 15h bits 0-2
};

/// The timings an extended mode can run at: set i is chosen by the 2-bit
/// field of GC 13h at `shift` (clamped to the last set).
struct TimingRun {
  uint8_t shift;
  uint8_t count;
  const CrtTiming* sets;
  bool first_interlaced;  // set 0 is an interlaced set (GC 0Ah bit 7)
};

struct ModeInfo {
  uint16_t number;  // BIOS or VESA number
  Model model;
  uint16_t width, height;  // pixels (text: the character grid in dots)
  uint8_t cols, rows, char_height;
  uint16_t memory_k;  // video memory the mode needs
  uint16_t pitch;     // bytes per pixel line (planar: per plane; text: per row of cells)
  uint8_t gc14;       // extended display mode: memory model, 16-dot clock
  uint8_t cursor_start, cursor_end;
  const RegisterSet* regs;
  const TimingRun* timing;  // extended graphics modes; null for the rest
  // The direct-colour modes on a card strapped to send two bytes a dot clock
  // (GC 18h bit 6): sets timed for that. Null: `timing` either way.
  const TimingRun* timing_two_bytes = nullptr;
};

/// The mode of BIOS/VESA number `number` (the controller's own numbers 54h-77h
/// give their VESA twin); null when the BIOS has no such mode.
const ModeInfo* find_mode(uint16_t number);
/// Every mode of the table, in table order (twins excluded).
const ModeInfo* mode_table_begin();
const ModeInfo* mode_table_end();
/// The twin VESA number of a controller number (54h -> 101h), else `number`.
uint16_t vesa_twin(uint16_t number);
/// The controller's own number of a VESA mode (101h -> 54h), else 0.
uint8_t controller_number(uint16_t vesa);

/// The colours a mode shows at once: `count` for the palette models is the
/// number of different attribute palette entries its pixels (a text cell's
/// foreground) reach through Color Plane Enable, so 11h's 1-15 all white
/// give 2; 256 for the one-byte models, 2^15, 2^16 or 2^24 for the direct
/// ones. `mono` when the attribute controller shows monochrome attributes
/// (07h, 0Fh).
struct ModeColours {
  uint32_t count;
  bool mono;
};
ModeColours mode_colours(const ModeInfo& mode);

/// Bytes a pixel of a direct-colour model (2 or 3), else 1.
inline int bytes_per_pixel(Model m) {
  return m == Model::kDirect24 ? 3 : (m == Model::kDirect15 || m == Model::kDirect16) ? 2 : 1;
}
inline bool is_text(Model m) { return m == Model::kText || m == Model::kMonoText; }

}  // namespace emu
