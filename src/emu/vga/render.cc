// The picture: text cells drawn with the font in plane 2, or graphics
// lines fetched as the CRT controller addresses them, through the attribute
// palette and the DAC. Reads registers and memory only.
#include <cstddef>

#include "emu/q5820.h"
#include "emu/vga/geometry.h"

namespace emu::vga {

namespace {

class Painter {
 public:
  Painter(const Device& d, Frame& f) : d_(d), f_(f), g_(Geometry::of(d)) {
    for (int i = 0; i < 256; ++i) {
      const auto& c = d.dac.colour[i];
      f.palette.push_back(Rgb{expand(c[0]), expand(c[1]), expand(c[2])});
    }
    const bool blank = !(d.attr.index & 0x20) || (d.seq.regs[1] & 0x20);
    visible_ = !blank;
  }

  const Geometry& geometry() const { return g_; }

  void text();
  void graphics();

 private:
  static uint8_t expand(uint8_t six) { return uint8_t((six << 2) | (six >> 4)); }

  // A 4-bit colour through the colour plane enable, the palette and the
  // colour select to a DAC index.
  uint8_t dac_index(uint8_t colour) const {
    const uint8_t* a = d_.attr.regs.data();
    uint8_t p = a[colour & a[0x12] & 0x0F] & 0x3F;
    if (a[0x10] & 0x80) p = uint8_t((p & 0x0F) | ((a[0x14] & 0x03) << 4));
    p = uint8_t((p & 0x3F) | ((a[0x14] & 0x0C) << 4));
    return p & d_.dac.pel_mask;
  }

  uint8_t plane(uint32_t planar, int p) const {
    const std::size_t n = d_.vram.size() / 4;
    return d_.vram[(planar % n) * 4 + p];
  }

  void put(int x, int y, uint8_t index) {
    const std::size_t at = std::size_t(y) * f_.width + x;
    if (!visible_) index = 0;
    if (f_.indexed) f_.index[at] = index;
    const Rgb c = visible_ ? f_.palette[index] : Rgb{};
    f_.rgb[at * 3] = c.r;
    f_.rgb[at * 3 + 1] = c.g;
    f_.rgb[at * 3 + 2] = c.b;
  }

  void put_rgb(int x, int y, Rgb c) {
    const std::size_t at = std::size_t(y) * f_.width + x;
    if (!visible_) c = Rgb{};
    f_.rgb[at * 3] = c.r;
    f_.rgb[at * 3 + 1] = c.g;
    f_.rgb[at * 3 + 2] = c.b;
  }

  void text_cell(int col, int row, uint8_t ch, uint8_t at, bool cursor_here);
  void graphics_line(int y);

  const Device& d_;
  Frame& f_;
  Geometry g_;
  bool visible_ = true;
};

void Painter::text() {
  const uint8_t* c = d_.crtc.regs.data();
  const uint32_t cursor = ((uint32_t(c[0x0E]) << 8) | c[0x0F]) - g_.start;
  f_.cursor_start = c[0x0A] & 0x1F;
  f_.cursor_end = c[0x0B] & 0x1F;
  f_.cursor_visible = !(c[0x0A] & 0x20) && f_.cursor_start <= f_.cursor_end &&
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
      text_cell(col, row, ch, at,
                f_.cursor_visible && col == f_.cursor_col && row == f_.cursor_row);
    }
  }
}

void Painter::text_cell(int col, int row, uint8_t ch, uint8_t at, bool cursor_here) {
  const uint8_t mode = d_.attr.regs[0x10];
  const bool mono = mode & 0x02, blink = mode & 0x08, line_graphics = mode & 0x04;
  uint8_t fg = at & 0x0F, bg = blink ? ((at >> 4) & 0x07) : (at >> 4);
  bool underline = false;
  if (mono) {
    // Monochrome attributes: 70h reverse, x0h/x8h blank, 01h underline.
    const uint8_t kind = at & 0x77;
    const uint8_t bright = (at & 0x08) ? 0x0F : 0x07;
    if (kind == 0x70) {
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
  const uint8_t fg_index = dac_index(fg), bg_index = dac_index(bg);
  // Font map (sequencer 03h): bits 5, 3-2 for attribute bit 3 set, bits
  // 4, 1-0 for it clear.
  const uint8_t cm = d_.seq.regs[3];
  const int map = (at & 0x08) ? (((cm >> 3) & 4) | ((cm >> 2) & 3)) : (((cm >> 2) & 4) | (cm & 3));
  const uint32_t font = uint32_t(map & 3) * 0x4000 + uint32_t(map >> 2) * 0x2000 + ch * 32u;
  const int underline_row = d_.crtc.regs[0x14] & 0x1F;
  const bool ninth_copies = line_graphics && ch >= 0xC0 && ch <= 0xDF;
  for (int line = 0; line < g_.scan_per_row; ++line) {
    uint8_t bits = line < 32 ? plane(font + line, 2) : 0;
    if (underline && line == underline_row) bits = 0xFF;
    if (cursor_here && line >= f_.cursor_start && line <= f_.cursor_end) bits = 0xFF;
    const int y = row * g_.scan_per_row + line;
    const int x0 = col * g_.dots;
    for (int k = 0; k < 8; ++k) put(x0 + k, y, (bits & (0x80 >> k)) ? fg_index : bg_index);
    if (g_.dots == 9) put(x0 + 8, y, (ninth_copies && (bits & 1)) ? fg_index : bg_index);
  }
}

void Painter::graphics() {
  for (int y = 0; y < g_.height; ++y) graphics_line(y);
}

void Painter::graphics_line(int y) {
  const int n = y * g_.repeat;
  const int scan = n % g_.scan_per_row;
  const uint32_t ma = g_.start + uint32_t(n / g_.scan_per_row) * g_.step;
  const uint8_t* a = d_.attr.regs.data();
  switch (g_.format) {
    case PixelFormat::planar4:
    case PixelFormat::cga2: {
      int x = 0;
      for (int c = 0; c < g_.chars; ++c) {
        const uint32_t addr = g_.address(d_, ma + c, scan);
        for (int b = 0; b < g_.bytes_per_char; ++b) {
          const uint32_t at = addr * g_.bytes_per_char + b;
          const uint8_t p0 = plane(at, 0), p1 = plane(at, 1), p2 = plane(at, 2), p3 = plane(at, 3);
          for (int k = 0; k < 8; ++k) {
            uint8_t v;
            if (g_.format == PixelFormat::planar4) {
              const int bit = 7 - k;
              v = uint8_t(((p0 >> bit) & 1) | (((p1 >> bit) & 1) << 1) | (((p2 >> bit) & 1) << 2) |
                          (((p3 >> bit) & 1) << 3));
            } else {  // two bits a pixel: pixels 0-3 from planes 0/2, 4-7 from 1/3
              const uint8_t lo = k < 4 ? p0 : p1, hi = k < 4 ? p2 : p3;
              const int shift = 6 - 2 * (k & 3);
              v = uint8_t(((lo >> shift) & 3) | (((hi >> shift) & 3) << 2));
            }
            put(x++, y, dac_index(v));
          }
        }
      }
      break;
    }
    case PixelFormat::chain256: {
      int x = 0;
      for (int c = 0; c < g_.chars; ++c) {
        const uint32_t addr = g_.address(d_, ma + c, scan);
        for (int p = 0; p < 4; ++p) {
          const uint8_t byte = plane(addr, p);
          const uint8_t index = uint8_t(((a[byte >> 4] & 0x0F) << 4) | (a[byte & 0x0F] & 0x0F));
          put(x++, y, index & d_.dac.pel_mask);
        }
      }
      break;
    }
    case PixelFormat::packed8: {
      const std::size_t size = d_.vram.size();
      const std::size_t base = std::size_t(ma) * 8;
      for (int x = 0; x < g_.width; ++x) put(x, y, d_.vram[(base + x) % size] & d_.dac.pel_mask);
      break;
    }
    case PixelFormat::direct555:
    case PixelFormat::direct565:
    case PixelFormat::direct24: {
      const std::size_t size = d_.vram.size();
      const std::size_t base = std::size_t(ma) * 8;
      for (int x = 0; x < g_.width; ++x) {
        const std::size_t at = base + std::size_t(x) * g_.bytes_per_pixel;
        const uint8_t b0 = d_.vram[at % size], b1 = d_.vram[(at + 1) % size];
        Rgb c;
        if (g_.format == PixelFormat::direct24) {
          c = Rgb{d_.vram[(at + 2) % size], b1, b0};
        } else {
          const unsigned v = b0 | (b1 << 8);
          auto five = [](unsigned x5) { return uint8_t((x5 << 3) | (x5 >> 2)); };
          if (g_.format == PixelFormat::direct555) {
            c = Rgb{five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31)};
          } else {
            const unsigned g6 = (v >> 5) & 63;
            c = Rgb{five(v >> 11), uint8_t((g6 << 2) | (g6 >> 4)), five(v & 31)};
          }
        }
        put_rgb(x, y, c);
      }
      break;
    }
    case PixelFormat::text: break;
  }
}

}  // namespace

Frame Device::render(uint16_t mode) const {
  Frame f;
  f.mode = mode;
  Painter painter(*this, f);
  const Geometry& g = painter.geometry();
  f.text = g.format == PixelFormat::text;
  f.width = g.width;
  f.height = g.height;
  f.pixel_aspect = (f.width > 0 && f.height > 0) ? 3.0 * f.width / (4.0 * f.height) : 1.0;
  f.timing = timing();
  f.rgb.assign(std::size_t(f.width) * f.height * 3, 0);
  const bool direct = g.format == PixelFormat::direct555 || g.format == PixelFormat::direct565 ||
                      g.format == PixelFormat::direct24;
  f.indexed = !direct;
  if (f.indexed) {
    f.index.assign(std::size_t(f.width) * f.height, 0);
  } else {
    f.palette.clear();
  }
  for (int i = 0; i < 16; ++i) {
    const uint8_t* a = attr.regs.data();
    uint8_t p = a[i & a[0x12] & 0x0F] & 0x3F;
    if (a[0x10] & 0x80) p = uint8_t((p & 0x0F) | ((a[0x14] & 0x03) << 4));
    p = uint8_t((p & 0x3F) | ((a[0x14] & 0x0C) << 4));
    const auto& c = dac.colour[p & dac.pel_mask];
    auto e = [](uint8_t six) { return uint8_t((six << 2) | (six >> 4)); };
    f.text_colours[i] = Rgb{e(c[0]), e(c[1]), e(c[2])};
  }
  f.blink_enabled = attr.regs[0x10] & 0x08;
  if (f.text) {
    f.cols = g.cols;
    f.rows = g.rows;
    f.char_height = g.scan_per_row;
    f.cells.assign(std::size_t(f.cols) * f.rows, 0);
    painter.text();
  } else {
    painter.graphics();
  }
  return f;
}

}  // namespace emu::vga
