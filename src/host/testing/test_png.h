// Reads PNG bytes back with libpng, for host tests.
#pragma once
#include <png.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emu/frame.h"

namespace host::testing {

// What a PNG file says about itself, read back with libpng.
struct Decoded {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int color_type = -1, bit_depth = 0;
  std::vector<emu::Rgb> palette;
  std::string mode_text;
  std::map<std::string, std::string> texts;  // every tEXt chunk by keyword
  png_uint_32 ppu_x = 0, ppu_y = 0;
  int phys_unit = -1;
  std::vector<std::vector<uint8_t>> rows;  // as stored: packed indices, or RGB
  std::vector<emu::Rgb> pixels;            // the colour of every pixel, row after row
};

// The colours of the rows a palette (1, 2, 4 or 8 bits) or RGB image holds.
inline std::vector<emu::Rgb> colours_of(const Decoded& d) {
  std::vector<emu::Rgb> out;
  out.reserve(static_cast<size_t>(d.width) * d.height);
  for (const auto& row : d.rows) {
    for (png_uint_32 x = 0; x < d.width; ++x) {
      if (d.color_type == PNG_COLOR_TYPE_RGB) {
        out.push_back({row[x * 3], row[x * 3 + 1], row[x * 3 + 2]});
        continue;
      }
      const int depth = d.bit_depth, per_byte = 8 / depth;
      const int shift = 8 - depth * (static_cast<int>(x % per_byte) + 1);
      const size_t entry = (row[x / per_byte] >> shift) & ((1 << depth) - 1);
      out.push_back(entry < d.palette.size() ? d.palette[entry] : emu::Rgb{1, 2, 3});  // {1,2,3}: no such entry
    }
  }
  return out;
}

// The colours a frame shows, as a picture of it must show them.
inline std::vector<emu::Rgb> colours_of(const emu::Frame& f) {
  std::vector<emu::Rgb> out;
  const size_t count = static_cast<size_t>(f.width) * f.height;
  for (size_t i = 0; i < count; ++i) {
    if (f.indexed)
      out.push_back(f.index[i] < f.palette.size() ? f.palette[f.index[i]] : emu::Rgb{});
    else
      out.push_back({f.rgb[i * 3], f.rgb[i * 3 + 1], f.rgb[i * 3 + 2]});
  }
  return out;
}

struct Reader {
  const std::string* bytes;
  size_t at = 0;
};

inline void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "short");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

inline Decoded decode(const std::string& bytes) {
  Decoded d;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader reader{&bytes};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = false;
    return d;
  }
  png_set_read_fn(png, &reader, read_bytes);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.color_type = png_get_color_type(png, info);
  d.bit_depth = png_get_bit_depth(png, info);
  png_colorp pal = nullptr;
  int n = 0;
  if (png_get_PLTE(png, info, &pal, &n))
    for (int i = 0; i < n; ++i) d.palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
  png_get_pHYs(png, info, &d.ppu_x, &d.ppu_y, &d.phys_unit);
  const size_t stride = png_get_rowbytes(png, info);
  d.rows.assign(d.height, std::vector<uint8_t>(stride));
  for (auto& row : d.rows) png_read_row(png, row.data(), nullptr);
  png_read_end(png, info);  // tEXt chunks may follow the picture data too
  png_textp text = nullptr;
  int texts = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < texts; ++i) d.texts[text[i].key] = text[i].text;
  d.mode_text = d.texts["Mode"];
  png_destroy_read_struct(&png, &info, nullptr);
  d.pixels = colours_of(d);
  d.ok = true;
  return d;
}

}  // namespace host::testing
