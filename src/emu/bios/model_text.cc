// Text: a character byte and an attribute byte a cell, odd/even at B8000h
// (B0000h monochrome), rows of `cols` cells.
#include "emu/bios/memory_model.h"

namespace emu {

void store_text_cell(DrawContext& c, uint8_t ch, uint8_t attr, bool attr_too, int col, int row) {
  const uint32_t a = (row * c.mode.cols + col) * 2u;
  c.memory.write(a, ch);
  if (attr_too) c.memory.write(a + 1, attr);
}

uint16_t load_text_cell(DrawContext& c, int col, int row) {
  const uint32_t a = (row * c.mode.cols + col) * 2u;
  return c.memory.read(a) | c.memory.read(a + 1) << 8;
}

namespace {

class TextModel : public MemoryModel {
 public:
  explicit TextModel(bool mono) : mono_(mono) {}
  uint32_t window_base() const override { return mono_ ? 0xB0000 : 0xB8000; }
  DacSet dac_set(const ModeInfo&) const override { return mono_ ? DacSet::kMono : DacSet::kEga; }
  VesaLayout vesa_layout() const override { return {1, 4, 0, {}}; }

  // Cells carry no pixels.
  uint8_t read8(DrawContext&, int, int) const override { return 0; }
  void write8(DrawContext&, int, int, uint8_t, uint8_t) const override {}

  void fill(DrawContext& c, int x, int y, int count, uint8_t attr) const override {
    for (int col = x; col < x + count; ++col) store_text_cell(c, ' ', attr, true, col, y);
  }
  void move(DrawContext& c, int x, int to, int from, int count) const override {
    for (int col = x; col < x + count; ++col) {
      const uint16_t cell = load_text_cell(c, col, from);
      store_text_cell(c, cell & 0xFF, cell >> 8, true, col, to);
    }
  }
  // 32K of blanks in light grey on black.
  void clear(DrawContext& c) const override { c.memory.fill(0, 0x8000, 0x20, 0x07); }

 private:
  bool mono_;
};

}  // namespace

const MemoryModel& text_model(bool mono) {
  static const TextModel kColour(false), kMonochrome(true);
  return mono ? kMonochrome : kColour;
}

}  // namespace emu
