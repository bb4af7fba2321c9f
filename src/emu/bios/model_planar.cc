// Four planes at A0000h, one bit of each a pixel, `pitch` bytes a line of
// each plane (banked past 64 KB). The BIOS writes through the graphics
// controller: Map Mask for the colour's planes, the latches for XOR and for
// moving lines (write mode 1); the program's write logic is put back after.
#include "emu/bios/memory_model.h"
#include "emu/ports.h"

namespace emu {
namespace {

class PlanarModel : public MemoryModel {
 public:
  uint32_t window_base() const override { return 0xA0000; }
  DacSet dac_set(const ModeInfo& m) const override {
    if (m.number == 0x0F) return DacSet::kMono;
    return m.height == 200 ? DacSet::kCga : DacSet::kEga;
  }
  VesaLayout vesa_layout() const override { return {4, 4, 3, {}}; }

  uint8_t read8(DrawContext& c, int x, int y) const override {
    const uint8_t gc_index = c.ports.in(ports::kGcIndex);
    const uint8_t read_map = c.ports.gc_read(0x04);
    uint8_t bits = 0;
    for (int p = 0; p < 4; ++p) {
      c.ports.gc_write(0x04, p);
      bits |= c.memory.read(at(c, x, y));
    }
    c.ports.gc_write(0x04, read_map);
    c.ports.out(ports::kGcIndex, gc_index);
    return bits;
  }

  void write8(DrawContext& c, int x, int y, uint8_t bits, uint8_t colour) const override {
    const bool xor_mode = colour & 0x80;
    const BiosPorts::WriteLogic saved = c.ports.save_write_logic(true);
    c.ports.gc_write(0x01, 0x00);
    c.ports.gc_write(0x05, 0x00);
    c.ports.gc_write(0x08, 0xFF);
    c.ports.gc_write(0x03, xor_mode ? 0x18 : 0x00);
    const uint8_t planes = colour & 0x0F;
    const uint32_t a = at(c, x, y);
    if (planes != 0) {
      c.ports.seq_write(0x02, planes);
      if (xor_mode) c.memory.read(a);  // loads the latches the XOR combines with
      c.memory.write(a, bits);
    }
    if (!xor_mode && (~planes & 0x0F) != 0) {
      c.ports.seq_write(0x02, ~planes & 0x0F);
      c.memory.write(a, 0x00);
    }
    c.ports.restore_write_logic(saved);
  }

  void fill(DrawContext& c, int x, int y, int count, uint8_t colour) const override {
    const BiosPorts::WriteLogic saved = plain_writes(c);
    c.ports.gc_write(0x05, 0x00);
    for (int pass = 0; pass < 2; ++pass) {
      const uint8_t mask = pass == 0 ? (colour & 0x0F) : (~colour & 0x0F);
      if (mask == 0) continue;
      c.ports.seq_write(0x02, mask);
      for (int b = 0; b < count / 8; ++b) c.memory.write(at(c, x, y) + b, pass == 0 ? 0xFF : 0x00);
    }
    c.ports.restore_write_logic(saved);
  }

  // Write mode 1 stores the latches the read loaded: all four planes a byte.
  void move(DrawContext& c, int x, int to, int from, int count) const override {
    const BiosPorts::WriteLogic saved = plain_writes(c);
    c.ports.gc_write(0x05, 0x01);
    for (int b = 0; b < count / 8; ++b) c.memory.write(at(c, x, to) + b, c.memory.read(at(c, x, from) + b));
    c.ports.restore_write_logic(saved);
  }

  void clear(DrawContext& c) const override { c.memory.fill(0, uint32_t(c.mode.pitch) * c.mode.height, 0, 0); }

 private:
  static uint32_t at(const DrawContext& c, int x, int y) { return uint32_t(y) * c.mode.pitch + x / 8; }

  // All planes, no Set/Reset, no rotation or function, every bit.
  static BiosPorts::WriteLogic plain_writes(DrawContext& c) {
    const BiosPorts::WriteLogic saved = c.ports.save_write_logic(true);
    c.ports.seq_write(0x02, 0x0F);
    c.ports.gc_write(0x01, 0x00);
    c.ports.gc_write(0x03, 0x00);
    c.ports.gc_write(0x08, 0xFF);
    return saved;
  }
};

}  // namespace

const MemoryModel& planar_model() {
  static const PlanarModel kModel;
  return kModel;
}

}  // namespace emu
