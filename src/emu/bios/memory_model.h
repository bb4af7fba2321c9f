// What the video BIOS's text drawing needs of each memory model, one small
// file a model (model_text.cc, model_cga.cc, model_planar.cc,
// model_packed.cc, model_direct.cc) and one dispatch, memory_model(). Glyph
// drawing, reading a character, scrolling and clearing are written once on
// top of them (text_output.cc, mode_set.cc).
//
// Graphics models count pixels: x is a multiple of 8 and a run is 8 pixels
// of a glyph row. The text models count cells: x is the column, y the row.
#pragma once
#include <cstdint>

#include "emu/bios/banked_memory.h"
#include "emu/bios/bios_ports.h"
#include "emu/bios/mode_table.h"

namespace emu {

/// The BIOS's view of the current mode while it draws.
struct DrawContext {
  BiosPorts& ports;
  BankedMemory& memory;
  const ModeInfo& mode;
};

/// The colours a mode set loads into the DAC.
enum class DacSet : uint8_t { kEga, kCga, kMono, kFull };

/// How a VESA mode information block describes the model.
struct VesaLayout {
  uint8_t planes, bits_per_pixel, memory_model;  // memory model: 3 planar, 4 packed, 6 direct
  uint8_t masks[8];                              // red, green, blue, reserved: size and position each (direct colour)
};

class MemoryModel {
 public:
  virtual ~MemoryModel() = default;

  /// Where the mode's memory starts in the CPU's address space.
  virtual uint32_t window_base() const = 0;
  virtual DacSet dac_set(const ModeInfo& mode) const = 0;
  virtual VesaLayout vesa_layout() const = 0;

  /// The 8 pixels from x on line y: bit 7 the leftmost, set where the pixel
  /// is not colour 0.
  virtual uint8_t read8(DrawContext& c, int x, int y) const = 0;
  /// The 8 pixels from x on line y: `colour` where `bits` has a one, 0 where
  /// not; with colour bit 7 the ones XOR the colour in and the zeros stay.
  virtual void write8(DrawContext& c, int x, int y, uint8_t bits, uint8_t colour) const = 0;
  /// `count` pixels (text: cells, blanks in attribute `colour`) from x on
  /// line y in `colour`.
  virtual void fill(DrawContext& c, int x, int y, int count, uint8_t colour) const = 0;
  /// `count` pixels (cells) from x of line `from` to line `to`.
  virtual void move(DrawContext& c, int x, int to, int from, int count) const = 0;
  /// The mode's memory as a mode set leaves it: blanks in text, colour 0.
  virtual void clear(DrawContext& c) const = 0;
};

/// The operations of memory model `model`.
const MemoryModel& memory_model(Model model);

// The cells of the text models.
void store_text_cell(DrawContext& c, uint8_t ch, uint8_t attr, bool attr_too, int col, int row);
uint16_t load_text_cell(DrawContext& c, int col, int row);

// One model's operations; memory_model() hands them out.
const MemoryModel& text_model(bool mono);
const MemoryModel& cga_model(int bits_per_pixel);
const MemoryModel& planar_model();
const MemoryModel& packed_model();
const MemoryModel& direct_model(Model model);

}  // namespace emu
