// CGA graphics at B8000h: 2 bits a pixel (modes 04h/05h) or 1 (06h), 80
// bytes a line, even lines from 0000h and odd lines from 2000h.
#include "emu/bios/memory_model.h"

namespace emu {
namespace {

uint32_t cga_line(int y) { return (y & 1) * 0x2000u + (y >> 1) * 80u; }

class CgaModel : public MemoryModel {
 public:
  explicit CgaModel(int bits) : bits_(bits) {}
  uint32_t window_base() const override { return 0xB8000; }
  DacSet dac_set(const ModeInfo&) const override { return DacSet::kCga; }
  VesaLayout vesa_layout() const override { return {1, uint8_t(bits_), 1, {}}; }

  uint8_t read8(DrawContext& c, int x, int y) const override {
    const uint32_t a = at(x, y);
    if (bits_ == 1) return c.memory.read(a);
    // The lower address holds the leftmost pixels, so it becomes the high byte. Any non-zero pair
    // counts as set, which drops the colour and lets read_char() compare the shape alone with the
    // font.
    const unsigned v = c.memory.read(a) << 8 | c.memory.read(a + 1);
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i)
      if ((v >> (14 - 2 * i)) & 3) bits |= 0x80 >> i;
    return bits;
  }

  void write8(DrawContext& c, int x, int y, uint8_t bits, uint8_t colour) const override {
    const bool xor_mode = colour & 0x80;
    const uint32_t a = at(x, y);
    auto put = [&](uint32_t where, uint8_t v) { c.memory.write(where, xor_mode ? c.memory.read(where) ^ v : v); };
    if (bits_ == 1) {
      put(a, (colour & 1) ? bits : 0);
      return;
    }
    uint16_t v = 0;
    // Widens each mask bit to a two-bit pixel: bits 81h in colour 2 give 8002h, stored as 80h then
    // 02h. Clear bits stay 0, which blanks the pixel in a plain write and leaves it alone under
    // XOR.
    for (int i = 0; i < 8; ++i)
      if (bits & (0x80 >> i)) v |= (colour & 3) << (14 - 2 * i);
    put(a, v >> 8);
    put(a + 1, v & 0xFF);
  }

  void fill(DrawContext& c, int x, int y, int count, uint8_t colour) const override {
    // Multiplying by 55h repeats the two-bit colour four times, so 2 becomes AAh.
    const uint8_t v = bits_ == 1 ? ((colour & 1) ? 0xFF : 0x00) : (colour & 3) * 0x55;
    for (uint32_t a = at(x, y), end = at(x + count, y); a < end; ++a) c.memory.write(a, v);
  }

  void move(DrawContext& c, int x, int to, int from, int count) const override {
    for (uint32_t b = 0, n = bytes(count); b < n; ++b) c.memory.write(at(x, to) + b, c.memory.read(at(x, from) + b));
  }

  void clear(DrawContext& c) const override { c.memory.fill(0, 0x4000, 0, 0); }

 private:
  // Rounds down to whole bytes; the text code's multiples of 8 pixels divide evenly at either
  // depth.
  uint32_t bytes(int pixels) const { return uint32_t(pixels) * bits_ / 8; }
  uint32_t at(int x, int y) const { return cga_line(y) + bytes(x); }

  int bits_;
};

}  // namespace

const MemoryModel& cga_model(int bits_per_pixel) {
  static const CgaModel kFour(2), kTwo(1);
  return bits_per_pixel == 1 ? kTwo : kFour;
}

}  // namespace emu
