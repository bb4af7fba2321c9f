// Direct colour, linear and banked at A0000h: two bytes a pixel (5:5:5 or
// 5:6:5, low byte first) or three (blue, green, red). The BIOS draws in the
// 16 text colours.
#include <array>

#include "emu/bios/memory_model.h"

namespace emu {
namespace {

// clang-format off
// The 16 text colours as 8-bit RGB.
constexpr uint8_t kTextRgb[16][3] = {
  {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
  {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
  {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
  {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// clang-format on

class DirectModel : public MemoryModel {
 public:
  explicit DirectModel(Model m) : model_(m), bytes_(bytes_per_pixel(m)) {}
  uint32_t window_base() const override { return 0xA0000; }
  DacSet dac_set(const ModeInfo&) const override { return DacSet::kFull; }
  VesaLayout vesa_layout() const override {
    // mask sizes and positions: red, green, blue, reserved
    if (model_ == Model::kDirect15) return {1, 15, 6, {5, 10, 5, 5, 5, 0, 1, 15}};
    if (model_ == Model::kDirect16) return {1, 16, 6, {5, 11, 6, 5, 5, 0, 0, 0}};
    return {1, 24, 6, {8, 16, 8, 8, 8, 0, 0, 0}};
  }

  // Bit 7 of the result is the pixel at x, bit 0 the one at x + 7. A pixel counts as lit when any
  // of its bytes is not 0, so text colour 0 reads back as background.
  uint8_t read8(DrawContext& c, int x, int y) const override {
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      const uint32_t a = at(c, x + i, y);
      for (int k = 0; k < bytes_; ++k)
        if (c.memory.read(a + k)) bits |= 0x80 >> i;
    }
    return bits;
  }

  // With colour bit 7 clear the cell is opaque, and 0 bits are written as black. With it set, lit
  // pixels are XORed and the others left alone, so a second identical call restores the memory.
  void write8(DrawContext& c, int x, int y, uint8_t bits, uint8_t colour) const override {
    const std::array<uint8_t, 3> px = pixel(colour);
    for (int i = 0; i < 8; ++i) {
      const bool on = bits & (0x80 >> i);
      const uint32_t a = at(c, x + i, y);
      for (int k = 0; k < bytes_; ++k) {
        if (!(colour & 0x80)) {
          c.memory.write(a + k, on ? px[k] : 0);
        } else if (on) {
          c.memory.write(a + k, c.memory.read(a + k) ^ px[k]);
        }
      }
    }
  }

  void fill(DrawContext& c, int x, int y, int count, uint8_t colour) const override {
    const std::array<uint8_t, 3> px = pixel(colour);
    for (int i = 0; i < count; ++i) {
      // pixel() keeps only the low 4 bits, so bit 7 does not select XOR here: 8Eh fills with plain
      // yellow.
      for (int k = 0; k < bytes_; ++k) c.memory.write(at(c, x + i, y) + k, px[k]);
    }
  }

  // `to` and `from` are lines and `count` is in pixels, so it is scaled to bytes first: 8 pixels
  // of three bytes copy 24 bytes.
  void move(DrawContext& c, int x, int to, int from, int count) const override {
    for (uint32_t b = 0, n = uint32_t(count) * bytes_; b < n; ++b)
      c.memory.write(at(c, x, to) + b, c.memory.read(at(c, x, from) + b));
  }

  void clear(DrawContext& c) const override { c.memory.fill(0, uint32_t(c.mode.pitch) * c.mode.height, 0, 0); }

 private:
  // The pitch is in bytes but x in pixels, so only x is scaled. With a pitch of 1280 and two bytes
  // a pixel, (400, 320) gives 409600 + 800 = 410400. Negative coordinates would wrap to huge
  // offsets.
  uint32_t at(const DrawContext& c, int x, int y) const { return uint32_t(y) * c.mode.pitch + uint32_t(x) * bytes_; }

  // The bytes of one pixel of text colour `colour` (low 4 bits).
  std::array<uint8_t, 3> pixel(uint8_t colour) const {
    const uint8_t* rgb = kTextRgb[colour & 0x0F];
    const unsigned r = rgb[0], g = rgb[1], b = rgb[2];
    if (model_ == Model::kDirect24) return {uint8_t(b), uint8_t(g), uint8_t(r)};
    // Dropping the low bits fits each 8-bit part to its field. Yellow (FF, FF, 55) in 5:6:5
    // becomes 31, 63 and 10, which pack to FFEAh and are stored as EAh, FFh.
    const unsigned v = model_ == Model::kDirect15 ? (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
                                                  : (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    return {uint8_t(v), uint8_t(v >> 8), 0};
  }

  Model model_;
  int bytes_;
};

}  // namespace

const MemoryModel& direct_model(Model model) {
  static const DirectModel kM15(Model::kDirect15), kM16(Model::kDirect16), kM24(Model::kDirect24);
  return model == Model::kDirect15 ? kM15 : model == Model::kDirect16 ? kM16 : kM24;
}

}  // namespace emu
