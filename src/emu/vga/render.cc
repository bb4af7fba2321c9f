// The picture: text cells drawn with the font in plane 2, or graphics
// lines fetched as the CRT controller addresses them, through the attribute
// palette and the DAC. Reads registers and memory only.
// Indexed formats write palette indices first and turn them into RGB in one
// table pass at the end; the direct-colour formats write RGB.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "emu/q5820.h"
#include "emu/vga/geometry.h"

namespace emu::vga {

namespace {

// `a` inside memory of `n` units: the address counter wraps at the end.
inline std::size_t wrap(std::size_t a, std::size_t n) { return a < n ? a : a % n; }

inline uint8_t five_to_8bit(unsigned x5) { return uint8_t((x5 << 3) | (x5 >> 2)); }

class Painter {
 public:
  Painter(const Device& d, Frame& f) : d_(d), f_(f), g_(Geometry::of(d)), planes_(d.vram.size() / 4) {
    for (int i = 0; i < 16; ++i) colour_[i] = d.dac_index(uint8_t(i));
  }

  const Geometry& geometry() const { return g_; }

  void text();
  void graphics_line(int y);
  Font font() const;

 private:
  uint8_t plane(uint32_t planar, int p) const { return d_.vram[wrap(planar, planes_) * 4 + p]; }
  uint8_t* index_row(int y) { return &f_.index[std::size_t(y) * f_.width]; }

  void text_cell(int col, int row, uint8_t ch, uint8_t at, bool cursor_here);
  void planar_line(uint8_t* out, uint32_t ma, int scan);
  void chain256_line(uint8_t* out, uint32_t ma, int scan);
  void packed_line(uint8_t* out, uint32_t ma);
  void direct_line(uint8_t* out, uint32_t ma);

  const Device& d_;
  Frame& f_;
  Geometry g_;
  std::size_t planes_;     // bytes of each plane
  uint8_t colour_[16]{};   // a 4-bit colour's DAC index
};

void Painter::text() {
  const CrtcState& c = d_.crtc;
  const uint32_t cursor = c.cursor_address() - g_.start;
  f_.cursor_start = uint8_t(c.cursor_start());
  f_.cursor_end = uint8_t(c.cursor_end());
  f_.cursor_visible = !c.cursor_off() && f_.cursor_start <= f_.cursor_end &&
                      cursor < uint32_t(g_.cols * g_.rows) && g_.cols > 0;
  if (g_.cols > 0) {
    f_.cursor_col = int(cursor % g_.cols);
    f_.cursor_row = int(cursor / g_.cols);
  }
  for (int row = 0; row < g_.rows; ++row) {
    for (int col = 0; col < g_.cols; ++col) {
      const uint32_t a = g_.address(d_, g_.start + row * g_.step + col, 0);
      const uint8_t ch = plane(a, 0), at = plane(a, 1);
      f_.cells[std::size_t(row) * g_.cols + col] = uint16_t(ch | (at << 8));
      text_cell(col, row, ch, at, f_.cursor_visible && col == f_.cursor_col && row == f_.cursor_row);
    }
  }
}

// The font of plane 2 that attributes with bit 3 clear select (sequencer
// 03h bits 4, 1-0), read as text_cell reads it, into a copy for the frame.
Font Painter::font() const {
  const uint8_t cm = d_.seq.char_map_select();
  const int map = ((cm >> 2) & 4) | (cm & 3);
  const uint32_t base = uint32_t(map & 3) * 0x4000 + uint32_t(map >> 2) * 0x2000;
  auto rows = std::make_shared<std::vector<uint8_t>>(256 * 32);
  for (uint32_t i = 0; i < 256 * 32; ++i) (*rows)[i] = plane(base + i, 2);
  Font f;
  f.rows = rows->data();
  f.height = std::min(g_.scan_per_row, 32);  // lines below the 32nd are blank
  f.stride = 32;
  f.copy = std::move(rows);
  return f;
}

void Painter::text_cell(int col, int row, uint8_t ch, uint8_t at, bool cursor_here) {
  const AttributeState& attr = d_.attr;
  uint8_t fg = at & 0x0F, bg = attr.blink() ? ((at >> 4) & 0x07) : (at >> 4);
  bool underline = false;
  if (attr.mono_attributes()) {
    // Monochrome attributes: 70h reverse, x0h/x8h blank, 01h underline.
    const uint8_t bright = (at & 0x08) ? 0x0F : 0x07;
    if ((at & 0x77) == 0x70) {
      fg = 0x00;
      bg = 0x07;
    } else if ((at & 0x07) == 0x00) {
      fg = 0x00;
      bg = 0x00;
    } else {
      fg = bright;
      bg = 0x00;
      underline = (at & 0x07) == 0x01;
    }
  }
  const uint8_t fg_index = colour_[fg], bg_index = colour_[bg];
  // Font map (sequencer 03h): bits 5, 3-2 for attribute bit 3 set, bits
  // 4, 1-0 for it clear.
  const uint8_t cm = d_.seq.char_map_select();
  const int map = (at & 0x08) ? (((cm >> 3) & 4) | ((cm >> 2) & 3)) : (((cm >> 2) & 4) | (cm & 3));
  const uint32_t font = uint32_t(map & 3) * 0x4000 + uint32_t(map >> 2) * 0x2000 + ch * 32u;
  const int underline_row = d_.crtc.underline_row();
  const bool ninth_copies = attr.line_graphics() && ch >= 0xC0 && ch <= 0xDF;
  for (int line = 0; line < g_.scan_per_row; ++line) {
    uint8_t bits = line < 32 ? plane(font + line, 2) : 0;
    if (underline && line == underline_row) bits = 0xFF;
    if (cursor_here && line >= f_.cursor_start && line <= f_.cursor_end) bits = 0xFF;
    uint8_t* out = index_row(row * g_.scan_per_row + line) + col * g_.dots;
    for (int k = 0; k < 8; ++k) out[k] = (bits & (0x80 >> k)) ? fg_index : bg_index;
    if (g_.dots == 9) out[8] = (ninth_copies && (bits & 1)) ? fg_index : bg_index;
  }
}

void Painter::graphics_line(int y) {
  const int n = y * g_.repeat;
  const int scan = n % g_.scan_per_row;
  const uint32_t ma = g_.start + uint32_t(n / g_.scan_per_row) * g_.step;
  switch (g_.format) {
    case PixelFormat::kPlanar4:
    case PixelFormat::kCga2: planar_line(index_row(y), ma, scan); break;
    case PixelFormat::kChain256: chain256_line(index_row(y), ma, scan); break;
    case PixelFormat::kPacked8: packed_line(index_row(y), ma); break;
    case PixelFormat::kDirect555:
    case PixelFormat::kDirect565:
    case PixelFormat::kDirect24: direct_line(&f_.rgb[std::size_t(y) * f_.width * 3], ma); break;
    case PixelFormat::kText: break;
  }
}

// Four planes a byte: one bit of each plane a pixel (planar4), or two bits
// of planes 0/2 for pixels 0-3 and of planes 1/3 for pixels 4-7 (cga2).
void Painter::planar_line(uint8_t* out, uint32_t ma, int scan) {
  const bool cga = g_.format == PixelFormat::kCga2;
  for (int c = 0; c < g_.chars; ++c) {
    const uint32_t addr = g_.address(d_, ma + c, scan);
    for (int b = 0; b < g_.bytes_per_char; ++b) {
      const uint8_t* p = &d_.vram[wrap(addr * g_.bytes_per_char + b, planes_) * 4];
      for (int k = 0; k < 8; ++k) {
        uint8_t v;
        if (!cga) {
          const int bit = 7 - k;
          v = uint8_t(((p[0] >> bit) & 1) | (((p[1] >> bit) & 1) << 1) | (((p[2] >> bit) & 1) << 2) |
                      (((p[3] >> bit) & 1) << 3));
        } else {
          const uint8_t lo = k < 4 ? p[0] : p[1], hi = k < 4 ? p[2] : p[3];
          const int shift = 6 - 2 * (k & 3);
          v = uint8_t(((lo >> shift) & 3) | (((hi >> shift) & 3) << 2));
        }
        *out++ = colour_[v];
      }
    }
  }
}

// Mode 13h: four pixels a planar address, each byte's nibbles through the
// palette registers.
void Painter::chain256_line(uint8_t* out, uint32_t ma, int scan) {
  const uint8_t* a = d_.attr.regs.data();
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = uint8_t((((a[i >> 4] & 0x0F) << 4) | (a[i & 0x0F] & 0x0F)) & d_.dac.pel_mask);
  for (int c = 0; c < g_.chars; ++c) {
    const uint8_t* p = &d_.vram[wrap(g_.address(d_, ma + c, scan), planes_) * 4];
    for (int k = 0; k < 4; ++k) *out++ = map[p[k]];
  }
}

void Painter::packed_line(uint8_t* out, uint32_t ma) {
  const std::size_t size = d_.vram.size(), base = std::size_t(ma) * 8;
  const uint8_t mask = d_.dac.pel_mask;
  const uint8_t* m = d_.vram.data();
  if (base + g_.width <= size) {
    for (int x = 0; x < g_.width; ++x) out[x] = m[base + x] & mask;
  } else {
    for (int x = 0; x < g_.width; ++x) out[x] = m[(base + x) % size] & mask;
  }
}

// Two bytes a pixel, low byte first, as 5:5:5 or 5:6:5; or three, blue,
// green, red. `m` and `at` wrap at the end of memory unless the line fits.
template <PixelFormat F, bool kFits>
void direct_pixels(uint8_t* out, const uint8_t* m, std::size_t size, std::size_t at, int width) {
  auto byte = [&](std::size_t i) { return kFits ? m[i] : m[i % size]; };
  for (int x = 0; x < width; ++x, out += 3) {
    if constexpr (F == PixelFormat::kDirect24) {
      out[0] = byte(at + 2);
      out[1] = byte(at + 1);
      out[2] = byte(at);
      at += 3;
      continue;
    }
    const unsigned v = byte(at) | (byte(at + 1) << 8);
    at += 2;
    if constexpr (F == PixelFormat::kDirect555) {
      out[0] = five_to_8bit((v >> 10) & 31);
      out[1] = five_to_8bit((v >> 5) & 31);
    } else {
      out[0] = five_to_8bit(v >> 11);
      out[1] = dac_to_8bit(uint8_t((v >> 5) & 63));
    }
    out[2] = five_to_8bit(v & 31);
  }
}

template <PixelFormat F>
void direct_line_of(uint8_t* out, const std::vector<uint8_t>& vram, std::size_t base, int width, int bpp) {
  if (base + std::size_t(width) * bpp <= vram.size()) {
    direct_pixels<F, true>(out, vram.data(), vram.size(), base, width);
  } else {
    direct_pixels<F, false>(out, vram.data(), vram.size(), base, width);
  }
}

void Painter::direct_line(uint8_t* out, uint32_t ma) {
  const std::size_t base = std::size_t(ma) * 8;
  switch (g_.format) {
    case PixelFormat::kDirect555:
      direct_line_of<PixelFormat::kDirect555>(out, d_.vram, base, g_.width, g_.bytes_per_pixel);
      break;
    case PixelFormat::kDirect565:
      direct_line_of<PixelFormat::kDirect565>(out, d_.vram, base, g_.width, g_.bytes_per_pixel);
      break;
    default:
      direct_line_of<PixelFormat::kDirect24>(out, d_.vram, base, g_.width, g_.bytes_per_pixel);
      break;
  }
}

// The indices of the picture to RGB through the palette.
void indices_to_rgb(Frame& f) {
  const uint8_t* in = f.index.data();
  uint8_t* out = f.rgb.data();
  const Rgb* lut = f.palette.data();
  for (std::size_t i = 0, n = f.index.size(); i < n; ++i, out += 3) {
    const Rgb c = lut[in[i]];
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
  }
}

}  // namespace

Frame Device::render(uint16_t mode) const {
  Frame f;
  f.mode = mode;
  f.palette.reserve(256);
  for (const auto& c : dac.colour) f.palette.push_back(dac_rgb(c));
  Painter painter(*this, f);
  const Geometry& g = painter.geometry();
  f.text = g.format == PixelFormat::kText;
  f.width = g.width;
  f.height = g.height;
  f.pixel_aspect = (f.width > 0 && f.height > 0) ? 3.0 * f.width / (4.0 * f.height) : 1.0;
  f.timing = timing();
  f.rgb.assign(std::size_t(f.width) * f.height * 3, 0);
  f.indexed = traits_of(g.format).indexed;
  if (f.indexed) {
    f.index.assign(std::size_t(f.width) * f.height, 0);
  } else {
    f.palette.clear();
  }
  for (int i = 0; i < 16; ++i) f.text_colours[i] = dac_rgb(dac.colour[dac_index(uint8_t(i))]);
  f.blink_enabled = attr.blink();
  // A blanked screen (palette away from the display, or screen off) shows
  // black, and its indices are 0.
  const bool visible = attr.palette_to_display() && !seq.screen_off();
  if (f.text) {
    f.cols = g.cols;
    f.rows = g.rows;
    f.char_height = g.scan_per_row;
    f.cells.assign(std::size_t(f.cols) * f.rows, 0);
    painter.text();
    f.font = painter.font();
  } else if (visible) {
    for (int y = 0; y < g.height; ++y) painter.graphics_line(y);
  }
  if (!visible) {
    std::fill(f.index.begin(), f.index.end(), 0);
  } else if (f.indexed) {
    indices_to_rgb(f);
  }
  return f;
}

}  // namespace emu::vga
