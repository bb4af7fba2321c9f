// One byte a pixel: mode 13h (chain-4 at A0000h) and the extended packed
// modes (linear, banked), `pitch` bytes a line.
#include "emu/bios/memory_model.h"

namespace emu {
namespace {

// Draws and reads pixels that are each a single byte, so a colour goes to memory as a number with
// no conversion. The pixel methods turn coordinates into an offset through at() and reach memory
// through the DrawContext. The object holds no state of its own, which lets packed_model() hand
// out one shared instance.
class PackedModel : public MemoryModel {
 public:
  uint32_t window_base() const override { return 0xA0000; }
  DacSet dac_set(const ModeInfo&) const override { return DacSet::kFull; }
  VesaLayout vesa_layout() const override { return {1, 8, 4, {}}; }

  uint8_t read8(DrawContext& c, int x, int y) const override {
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i)
      if (c.memory.read(at(c, x + i, y))) bits |= 0x80 >> i;
    return bits;
  }

  void write8(DrawContext& c, int x, int y, uint8_t bits, uint8_t colour) const override {
    // Bit 7 is the XOR flag and not part of the colour: 8Fh XORs lit pixels with 0Fh.
    const uint8_t px = colour & 0x7F;
    for (int i = 0; i < 8; ++i) {
      const bool on = bits & (0x80 >> i);
      const uint32_t a = at(c, x + i, y);
      if (!(colour & 0x80)) {
        c.memory.write(a, on ? px : 0);
      } else if (on) {
        c.memory.write(a, c.memory.read(a) ^ px);
      }
    }
  }

  void fill(DrawContext& c, int x, int y, int count, uint8_t colour) const override {
    // All eight bits are stored, unlike in write8, so 80h to FFh are ordinary colours here.
    for (int i = 0; i < count; ++i) c.memory.write(at(c, x + i, y), colour);
  }

  void move(DrawContext& c, int x, int to, int from, int count) const override {
    for (int i = 0; i < count; ++i) c.memory.write(at(c, x + i, to), c.memory.read(at(c, x + i, from)));
  }

  void clear(DrawContext& c) const override { c.memory.fill(0, uint32_t(c.mode.pitch) * c.mode.height, 0, 0); }

 private:
  static uint32_t at(const DrawContext& c, int x, int y) { return uint32_t(y) * c.mode.pitch + x; }
};

}  // namespace

const MemoryModel& packed_model() {
  static const PackedModel kModel;
  return kModel;
}

}  // namespace emu
