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
  // Rows as the file stores them, since decode asks libpng for no conversion: at 1 bit a pixel, a
  // row 10 pixels wide is 2 bytes.
  std::vector<std::vector<uint8_t>> rows;
};

// Borrows the string, which must outlive the read; `at` is the offset of the next unread byte.
struct Reader {
  const std::string* bytes;
  size_t at = 0;
};

// With 100 bytes and `at` at 96, a request for 4 passes and one for 8 calls png_error, which does
// not return but jumps to the setjmp in decode.
inline void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "short");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

inline Decoded decode(const std::string& bytes) {
  Decoded d;
  // The length is tested first because the signature check looks at 8 bytes. It consumes none, so
  // libpng reads the signature again from offset 0.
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
  // Without a pHYs chunk these keep their defaults, 0, 0 and -1.
  png_get_pHYs(png, info, &d.ppu_x, &d.ppu_y, &d.phys_unit);
  const size_t stride = png_get_rowbytes(png, info);
  d.rows.assign(d.height, std::vector<uint8_t>(stride));
  for (auto& row : d.rows) png_read_row(png, row.data(), nullptr);
  png_read_end(png, info);  // tEXt chunks may follow the picture data too
  png_textp text = nullptr;
  // Where a keyword repeats, the last chunk wins.
  int texts = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < texts; ++i)
    d.texts[text[i].key] = text[i].text;
  // Indexing adds an empty "Mode" entry to `texts` when the file has none.
  d.mode_text = d.texts["Mode"];
  png_destroy_read_struct(&png, &info, nullptr);
  d.ok = true;
  return d;
}

}  // namespace host::testing
