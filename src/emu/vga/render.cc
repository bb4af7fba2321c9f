// The picture: text cells drawn with the font in plane 2, or graphics
// lines fetched as the CRT controller addresses them, through the attribute
// palette and the DAC. Reads registers and memory only.
// Indexed formats write palette indices first and turn them into RGB line by
// line through a table; the direct-colour formats write RGB.
//
// The device keeps the last picture. A render with the same registers and no
// page written since gives it again as it is; with pages written, the linear
// formats redraw only the lines that read them, the others redraw whole.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "emu/q5820.h"
#include "emu/vga/geometry.h"

// The whole-line loops below vectorise with byte shuffles, which the baseline
// x86-64 lacks: they are built for SSSE3 beside the baseline, and the loader
// picks what the processor has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VTU_SHUFFLE_LOOP __attribute__((target_clones("ssse3", "default")))
#else
#define VTU_SHUFFLE_LOOP
#endif

namespace emu::vga {

namespace {

// `a` inside memory of `n` units: the address counter wraps at the end.
inline std::size_t wrap(std::size_t a, std::size_t n) { return a < n ? a : a % n; }

inline uint8_t five_to_8bit(unsigned x5) { return uint8_t((x5 << 3) | (x5 >> 2)); }

// Whole lines of one format into RGB, `n` pixels; the source does not wrap.
// A two-byte pixel is taken as its low byte `l` and high byte `h`, each
// channel widened from its own bits of the two (x5 -> x5 << 3 | x5 >> 2,
// x6 -> x6 << 2 | x6 >> 4), so that every step stays a byte.
VTU_SHUFFLE_LOOP void rgb_of_555(uint8_t* __restrict out, const uint8_t* __restrict in, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    const uint8_t l = in[2 * x], h = in[2 * x + 1];  // h: x rrrrr gg, l: ggg bbbbb
    out[3 * x] = uint8_t(((h << 1) & 0xF8) | ((h >> 4) & 0x07));
    out[3 * x + 1] = uint8_t(((h & 0x03) << 6) | ((l >> 2) & 0x38) | ((h & 0x03) << 1) | (l >> 7));
    out[3 * x + 2] = uint8_t((l << 3) | ((l >> 2) & 0x07));
  }
}
VTU_SHUFFLE_LOOP void rgb_of_565(uint8_t* __restrict out, const uint8_t* __restrict in, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    const uint8_t l = in[2 * x], h = in[2 * x + 1];  // h: rrrrr ggg, l: ggg bbbbb
    out[3 * x] = uint8_t((h & 0xF8) | (h >> 5));
    out[3 * x + 1] = uint8_t(((h & 0x07) << 5) | ((l >> 3) & 0x1C) | ((h >> 1) & 0x03));
    out[3 * x + 2] = uint8_t((l << 3) | ((l >> 2) & 0x07));
  }
}
VTU_SHUFFLE_LOOP void rgb_of_bgr(uint8_t* __restrict out, const uint8_t* __restrict in, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) {
    out[3 * x] = in[3 * x + 2];
    out[3 * x + 1] = in[3 * x + 1];
    out[3 * x + 2] = in[3 * x];
  }
}
// Palette indices through `lut` (R | G << 8 | B << 16): on a little-endian
// machine two pixels an eight-byte store, its last two bytes overwritten by
// the next store; the line's last pixels take three bytes each, so that the
// next line is left alone.
void rgb_of_indices(uint8_t* __restrict out, const uint8_t* __restrict in, const uint64_t* __restrict lut,
                    std::size_t n) {
  std::size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 3 <= n; x += 2) {
      const uint64_t two = lut[in[x]] | lut[in[x + 1]] << 24;
      std::memcpy(out + 3 * x, &two, 8);
    }
  }
  for (; x < n; ++x) {
    const uint64_t c = lut[in[x]];
    out[3 * x] = uint8_t(c);
    out[3 * x + 1] = uint8_t(c >> 8);
    out[3 * x + 2] = uint8_t(c >> 16);
  }
}
VTU_SHUFFLE_LOOP void masked(uint8_t* __restrict out, const uint8_t* __restrict in, uint8_t mask, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x) out[x] = in[x] & mask;
}

// Byte b as 8 bytes in memory order, byte k holding bit 7 - k of b (the
// leftmost pixel first).
constexpr std::array<uint64_t, 256> spread_bits() {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    for (int k = 0; k < 8; ++k) {
      const int shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      if (b & (0x80 >> k)) t[b] |= uint64_t{1} << shift;
    }
  }
  return t;
}
constexpr std::array<uint64_t, 256> kSpreadBits = spread_bits();
constexpr uint64_t kEveryByte = 0x0101010101010101u;

class Painter {
 public:
  Painter(const Device& d, Frame& f) : d_(d), f_(f), g_(Geometry::of(d)), planes_(d.vram.size() / 4) {
    for (int i = 0; i < 16; ++i) colour_[i] = d.dac_index(uint8_t(i));
    if (g_.format == PixelFormat::kPlanar4) {
      for (int i = 0; i < 256; ++i) pair_colour_[i] = uint16_t(colour_[i & 0x0F] | colour_[i >> 4] << 8);
    }
  }

  const Geometry& geometry() const { return g_; }
  /// The frame's arrays, sized for the picture and its own, to draw into.
  void start(uint8_t* index, uint8_t* rgb) {
    index_ = index;
    rgb_ = rgb;
  }

  void text();
  void graphics_line(int y);
  /// graphics_line, but a line that reads the bytes the line above reads
  /// takes that line's picture.
  void graphics_line_or_above(int y);
  /// The bytes of memory display line y reads, when they are one run.
  bool source_run(int y, std::size_t* at, std::size_t* count) const;
  /// The bytes of memory display line y reads in a linear format: false
  /// when they wrap at the end of memory.
  bool linear_source(int y, std::size_t* at, std::size_t* count) const;
  Font font() const;

 private:
  uint8_t plane(uint32_t planar, int p) const { return d_.vram[wrap(planar, planes_) * 4 + p]; }
  uint8_t* index_row(int y) { return index_ + std::size_t(y) * f_.width; }

  void text_cell(int col, int row, uint8_t ch, uint8_t at, bool cursor_here);
  void planar_line(uint8_t* out, uint32_t ma, int scan);
  /// Whether the line from address counter `ma` reads the planes of
  /// consecutive planar addresses from ma on, inside memory.
  bool linear_planes(uint32_t ma) const;
  void chain256_line(uint8_t* out, uint32_t ma, int scan);
  void packed_line(uint8_t* out, uint32_t ma);
  void direct_line(uint8_t* out, uint32_t ma);

  const Device& d_;
  Frame& f_;
  Geometry g_;
  std::size_t planes_;           // bytes of each plane
  uint8_t colour_[16]{};         // a 4-bit colour's DAC index
  uint16_t pair_colour_[256]{};  // two 4-bit colours, the first in the low nibble: their DAC indices, in memory order
  uint8_t* index_ = nullptr;
  uint8_t* rgb_ = nullptr;
};

void Painter::text() {
  const CrtcState& c = d_.crtc;
  const uint32_t cursor = c.cursor_address() - g_.start;
  f_.cursor_start = uint8_t(c.cursor_start());
  f_.cursor_end = uint8_t(c.cursor_end());
  f_.cursor_visible =
      !c.cursor_off() && f_.cursor_start <= f_.cursor_end && cursor < uint32_t(g_.cols * g_.rows) && g_.cols > 0;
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
    // 8 pixels: FFh where the glyph has a bit, in memory order.
    const uint64_t on = kSpreadBits[bits] * 0xFF, fg = fg_index * kEveryByte, bg = bg_index * kEveryByte;
    const uint64_t eight = (fg & on) | (bg & ~on);
    std::memcpy(out, &eight, 8);
    if (g_.dots == 9) out[8] = (ninth_copies && (bits & 1)) ? fg_index : bg_index;
  }
}

// The memory address counter at the start of display line y.
static uint32_t line_start(const Geometry& g, int y, int* scan) {
  const int n = y * g.repeat;
  *scan = n % g.scan_per_row;
  return g.start + uint32_t(n / g.scan_per_row) * g.step;
}

void Painter::graphics_line(int y) {
  int scan = 0;
  const uint32_t ma = line_start(g_, y, &scan);
  switch (g_.format) {
    case PixelFormat::kPlanar4:
    case PixelFormat::kCga2: planar_line(index_row(y), ma, scan); break;
    case PixelFormat::kChain256: chain256_line(index_row(y), ma, scan); break;
    case PixelFormat::kPacked8: packed_line(index_row(y), ma); break;
    case PixelFormat::kDirect555:
    case PixelFormat::kDirect565:
    case PixelFormat::kDirect24: direct_line(rgb_ + std::size_t(y) * f_.width * 3, ma); break;
    case PixelFormat::kText: break;
  }
}

void Painter::graphics_line_or_above(int y) {
  std::size_t at = 0, count = 0, above = 0, above_count = 0;
  if (y > 0 && source_run(y, &at, &count) && source_run(y - 1, &above, &above_count) &&
      (at == above || std::memcmp(&d_.vram[at], &d_.vram[above], count) == 0)) {
    if (traits_of(g_.format).indexed) {
      std::memcpy(index_row(y), index_row(y - 1), std::size_t(f_.width));
    } else {
      const std::size_t bytes = std::size_t(f_.width) * 3;
      uint8_t* out = rgb_ + std::size_t(y) * bytes;
      std::memcpy(out, out - bytes, bytes);
    }
    return;
  }
  graphics_line(y);
}

bool Painter::source_run(int y, std::size_t* at, std::size_t* count) const {
  switch (g_.format) {
    case PixelFormat::kPlanar4:
    case PixelFormat::kCga2:
    case PixelFormat::kChain256: {
      // Character clock c reads planar address ma + c (bytes_per_char
      // bytes of each plane from there) unless the counter is in word mode
      // or takes in the scan line.
      int scan = 0;
      const uint32_t ma = line_start(g_, y, &scan);
      const std::size_t bytes_per_char = std::size_t(g_.bytes_per_char) * 4;
      *at = std::size_t(ma) * bytes_per_char;
      *count = std::size_t(g_.chars) * bytes_per_char;
      return linear_planes(ma);
    }
    case PixelFormat::kText: return false;
    default: return linear_source(y, at, count);
  }
}

bool Painter::linear_source(int y, std::size_t* at, std::size_t* count) const {
  int scan = 0;
  *at = std::size_t(line_start(g_, y, &scan)) * 8;
  *count = std::size_t(g_.width) * g_.bytes_per_pixel;
  return *at + *count <= d_.vram.size();
}

// Four planes a byte: one bit of each plane a pixel (planar4), or two bits
// of planes 0/2 for pixels 0-3 and of planes 1/3 for pixels 4-7 (cga2).
void Painter::planar_line(uint8_t* out, uint32_t ma, int scan) {
  const bool cga = g_.format == PixelFormat::kCga2;
  if (!cga && std::endian::native == std::endian::little && linear_planes(ma)) {
    // Pixel k takes bit 7 - k of each plane: the four planes' bits spread
    // to a byte a pixel and stacked; then each pair of pixels, k in the low
    // nibble of byte k and k + 1 in its high one, through the pair table.
    const uint8_t* p = &d_.vram[std::size_t(ma) * g_.bytes_per_char * 4];
    const std::size_t bytes = std::size_t(g_.chars) * g_.bytes_per_char;
    const uint16_t* pairs = pair_colour_;
    for (std::size_t i = 0; i < bytes; ++i, p += 4, out += 8) {
      const uint64_t v = kSpreadBits[p[0]] | kSpreadBits[p[1]] << 1 | kSpreadBits[p[2]] << 2 | kSpreadBits[p[3]] << 3;
      const uint64_t u = v | v >> 4;
      const uint64_t shown = uint64_t{pairs[u & 0xFF]} | uint64_t{pairs[(u >> 16) & 0xFF]} << 16 |
                             uint64_t{pairs[(u >> 32) & 0xFF]} << 32 | uint64_t{pairs[(u >> 48) & 0xFF]} << 48;
      std::memcpy(out, &shown, 8);
    }
    return;
  }
  uint8_t colour[16];  // a copy the stores to `out` cannot reach
  std::memcpy(colour, colour_, sizeof colour);
  for (int c = 0; c < g_.chars; ++c) {
    const uint32_t addr = g_.address(d_, ma + c, scan);
    for (int b = 0; b < g_.bytes_per_char; ++b) {
      const uint8_t* p = &d_.vram[wrap(addr * g_.bytes_per_char + b, planes_) * 4];
      if (!cga) {
        const uint64_t v = kSpreadBits[p[0]] | kSpreadBits[p[1]] << 1 | kSpreadBits[p[2]] << 2 | kSpreadBits[p[3]] << 3;
        auto at = [&](int k) { return uint64_t{colour[(v >> k) & 0x0F]} << k; };
        const uint64_t shown = at(0) | at(8) | at(16) | at(24) | at(32) | at(40) | at(48) | at(56);
        std::memcpy(out, &shown, 8);
        out += 8;
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        const uint8_t lo = k < 4 ? p[0] : p[1], hi = k < 4 ? p[2] : p[3];
        const int shift = 6 - 2 * (k & 3);
        *out++ = colour[((lo >> shift) & 3) | (((hi >> shift) & 3) << 2)];
      }
    }
  }
}

bool Painter::linear_planes(uint32_t ma) const {
  return g_.address_shift != 1 && !d_.crtc.scan_into_a13() && !d_.crtc.scan_into_a14() &&
         (std::size_t(ma) + std::size_t(g_.chars)) * std::size_t(g_.bytes_per_char) <= planes_;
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
  if (base + g_.width > size) {
    for (int x = 0; x < g_.width; ++x) out[x] = m[(base + x) % size] & mask;
  } else if (mask == 0xFF) {
    std::memcpy(out, m + base, std::size_t(g_.width));
  } else {
    masked(out, m + base, mask, std::size_t(g_.width));
  }
}

// Two bytes a pixel, low byte first, as 5:5:5 or 5:6:5; or three, blue,
// green, red. A line past the end of memory goes on from its start.
template <PixelFormat F>
void direct_pixels_wrapping(uint8_t* out, const uint8_t* m, std::size_t size, std::size_t at, int width) {
  auto byte = [&](std::size_t i) { return m[i % size]; };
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
  if (base + std::size_t(width) * bpp > vram.size()) {
    direct_pixels_wrapping<F>(out, vram.data(), vram.size(), base, width);
  } else if constexpr (F == PixelFormat::kDirect555) {
    rgb_of_555(out, vram.data() + base, std::size_t(width));
  } else if constexpr (F == PixelFormat::kDirect565) {
    rgb_of_565(out, vram.data() + base, std::size_t(width));
  } else {
    rgb_of_bgr(out, vram.data() + base, std::size_t(width));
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
    default: direct_line_of<PixelFormat::kDirect24>(out, d_.vram, base, g_.width, g_.bytes_per_pixel); break;
  }
}

// The palette as words of R | G << 8 | B << 16.
using PaletteWords = std::array<uint64_t, 256>;
PaletteWords palette_words(const std::vector<Rgb>& palette) {
  PaletteWords words{};
  for (std::size_t i = 0; i < palette.size() && i < words.size(); ++i)
    words[i] = palette[i].r | uint64_t{palette[i].g} << 8 | uint64_t{palette[i].b} << 16;
  return words;
}

// Line y of the picture's indices to RGB through the palette; a line with
// the indices of the line above takes that line's RGB (a picture of bands
// and blocks converts once a band).
void indices_to_rgb(const uint8_t* index, uint8_t* rgb, std::size_t w, const PaletteWords& lut, int y) {
  const uint8_t* in = index + std::size_t(y) * w;
  uint8_t* out = rgb + std::size_t(y) * w * 3;
  if (y > 0 && std::memcmp(in, in - w, w) == 0) {
    std::memcpy(out, out - w * 3, w * 3);
    return;
  }
  rgb_of_indices(out, in, lut.data(), w);
}

// `v` of `n` elements, its storage kept when it has the size already; the
// elements are what they were, or zero where new.
template <typename T>
void resize_keeping(std::vector<T>& v, std::size_t n) {
  if (v.size() != n) v.assign(n, T{});
}

// The most arrays the device keeps beside its picture: enough for the
// frames a snapshot writer and a display hold at once.
constexpr std::size_t kSpares = 8;
// Pixels of 1280x1024.
constexpr std::size_t kLargestPicture = 1280 * 1024;

// `a` among the spares, the oldest dropped past kSpares.
void set_aside(SharedArray<uint8_t>&& a, std::vector<SharedArray<uint8_t>>& spares) {
  spares.push_back(std::move(a));
  if (spares.size() > kSpares) spares.erase(spares.begin());
}

// `a` as `n` bytes that no frame handed out shares, to draw into: in place
// when none does; else a spare that the frames have let go of (or a new
// array) takes its place, and `a` waits among the spares until its frames
// let go of it too. The bytes are `a`'s when `keep`, else unset (every one
// is drawn).
void take_writable(SharedArray<uint8_t>& a, std::size_t pixels, std::size_t bytes_per_pixel, bool keep,
                   std::vector<SharedArray<uint8_t>>& spares) {
  const std::size_t n = pixels * bytes_per_pixel;
  // An array made has room for the largest picture the BIOS sets, or the
  // next power of two past it: the pictures of a run grow mode by mode,
  // and pages never written cost no memory.
  const std::size_t room = std::max(std::bit_ceil(pixels), kLargestPicture) * bytes_per_pixel;
  if (!a.shared()) {
    a.resize_for_overwrite(n, room);
    return;
  }
  SharedArray<uint8_t> held = std::move(a);
  // The free spare that fits best: the smallest with room, else the largest.
  std::size_t best = spares.size();
  for (std::size_t i = 0; i < spares.size(); ++i) {
    if (spares[i].shared()) continue;
    if (best == spares.size()) {
      best = i;
      continue;
    }
    const std::size_t have = spares[best].capacity(), room = spares[i].capacity();
    if (have >= n ? (room >= n && room < have) : room > have) best = i;
  }
  if (best < spares.size()) {
    a = std::move(spares[best]);
    spares.erase(spares.begin() + std::ptrdiff_t(best));
  }
  a.resize_for_overwrite(n, room);
  if (keep) std::memcpy(a.data(), std::as_const(held).data(), n);
  set_aside(std::move(held), spares);
}

}  // namespace

Frame Device::render(uint16_t mode) {
  update_picture();
  Frame f = picture_;
  f.mode = mode;
  return f;
}

Device::PictureInputs Device::picture_inputs() const {
  PictureInputs in;
  in.id = id_;
  in.misc = misc.output;
  in.attr_index = attr.index & 0x20;
  in.pel_mask = dac.pel_mask;
  in.vram_size = vram.size();
  in.seq = seq.regs;
  in.gc = gc.regs;
  in.crtc = crtc.regs;
  in.attr = attr.regs;
  in.dac = dac.colour;
  return in;
}

void Device::update_picture() {
  PictureInputs now = picture_inputs();
  const PageSet written_since = written.take_for_picture();
  if (picture_drawn_ && now == picture_from_) {
    if (written_since.empty() || redraw_lines(written_since)) return;
  }
  picture_from_ = std::move(now);
  picture_drawn_ = true;
  draw_picture();
}

// The lines of a linear format that read a page written since; false for
// the other formats, which are drawn again whole.
bool Device::redraw_lines(const PageSet& written_since) {
  Frame& f = picture_;
  Painter painter(*this, f);
  const Geometry& g = painter.geometry();
  if (g.format != PixelFormat::kPacked8 && g.format != PixelFormat::kDirect555 && g.format != PixelFormat::kDirect565 &&
      g.format != PixelFormat::kDirect24)
    return false;
  if (!attr.palette_to_display() || seq.screen_off()) return true;  // black, as drawn
  const std::size_t pixels = std::size_t(f.width) * std::size_t(f.height);
  take_writable(f.rgb, pixels, 3, true, spares_);
  if (f.indexed) take_writable(f.index, pixels, 1, true, spares_);
  uint8_t* const index = f.indexed ? f.index.data() : nullptr;
  uint8_t* const rgb = f.rgb.data();
  painter.start(index, rgb);
  const PaletteWords lut = palette_words(f.palette);
  for (int y = 0; y < g.height; ++y) {
    std::size_t at = 0, count = 0;
    if (painter.linear_source(y, &at, &count) && !written_since.holds_any(at, count)) continue;
    painter.graphics_line_or_above(y);
    if (f.indexed) indices_to_rgb(index, rgb, std::size_t(f.width), lut, y);
  }
  return true;
}

void Device::draw_picture() {
  // A new frame in the storage of the last one.
  Frame& f = picture_;
  {
    SharedArray<uint8_t> rgb = std::move(f.rgb), index = std::move(f.index);
    std::vector<uint16_t> cells = std::move(f.cells);
    std::vector<Rgb> palette = std::move(f.palette);
    f = Frame{};
    f.rgb = std::move(rgb);
    f.index = std::move(index);
    f.cells = std::move(cells);
    f.palette = std::move(palette);
  }

  f.palette.clear();
  for (const auto& c : dac.colour) f.palette.push_back(dac_rgb(c));
  Painter painter(*this, f);
  const Geometry& g = painter.geometry();
  f.text = g.format == PixelFormat::kText;
  f.width = g.width;
  f.height = g.height;
  f.pixel_aspect = (f.width > 0 && f.height > 0) ? 3.0 * f.width / (4.0 * f.height) : 1.0;
  f.timing = timing();
  // Every pixel is drawn below, or blanked.
  const std::size_t pixels = std::size_t(f.width) * std::size_t(f.height);
  take_writable(f.rgb, pixels, 3, false, spares_);
  f.indexed = traits_of(g.format).indexed;
  if (f.indexed) {
    take_writable(f.index, pixels, 1, false, spares_);
  } else {
    // Kept for a later indexed picture, unless frames handed out hold it.
    if (f.index.shared()) set_aside(std::move(f.index), spares_);
    f.index.resize_for_overwrite(0);
    f.palette.clear();
  }
  uint8_t* const index = f.indexed ? f.index.data() : nullptr;
  uint8_t* const rgb = f.rgb.data();
  painter.start(index, rgb);
  for (int i = 0; i < 16; ++i) f.text_colours[i] = dac_rgb(dac.colour[dac_index(uint8_t(i))]);
  f.blink_enabled = attr.blink();
  // A blanked screen (palette away from the display, or screen off) shows
  // black, and its indices are 0.
  const bool visible = attr.palette_to_display() && !seq.screen_off();
  if (f.text) {
    f.cols = g.cols;
    f.rows = g.rows;
    f.char_height = g.scan_per_row;
    resize_keeping(f.cells, std::size_t(f.cols) * f.rows);
    painter.text();
    f.font = painter.font();
  } else {
    f.cells.clear();
    if (visible) {
      for (int y = 0; y < g.height; ++y) painter.graphics_line_or_above(y);
    }
  }
  if (!visible) {
    if (index) std::memset(index, 0, pixels);
    std::memset(rgb, 0, pixels * 3);
  } else if (f.indexed) {
    const PaletteWords lut = palette_words(f.palette);
    for (int y = 0; y < f.height; ++y) indices_to_rgb(index, rgb, std::size_t(f.width), lut, y);
  }
}

}  // namespace emu::vga
