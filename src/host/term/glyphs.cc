#include "host/term/glyphs.h"

#include <bit>

namespace host::term {

TextGrid text_grid(const emu::Frame& f) {
  const int h = f.font.valid() ? f.font.height : 0;
  // The BIOS writes whole rows from the top; what is left below them (600
  // lines in rows of 16) holds no text.
  if (f.text || h <= 0 || f.width <= 0 || f.height < h || f.width % 8 != 0) return TextGrid{};
  return TextGrid{f.width / 8, f.height / h, h};
}

GlyphReader::GlyphReader(const emu::Font& font) : rows_(font.rows), height_(font.height), stride_(font.stride) {
  if (!font.valid()) return;
  // Where two codes draw alike, the printable ASCII one is the character
  // meant; then the lower code.
  auto add = [&](int code) {
    std::string rows(reinterpret_cast<const char*>(font.glyph(static_cast<uint8_t>(code))),
                     static_cast<size_t>(height_));
    codes_.emplace(std::move(rows), static_cast<uint8_t>(code));
  };
  for (int code = 0x20; code < 0x7F; ++code) add(code);
  for (int code = 0; code < 256; ++code) add(code);
}

bool GlyphReader::read(const emu::Frame& f, int col, int row, ReadGlyph* glyph) const {
  if (height_ <= 0) return false;
  const int x0 = col * 8, y0 = row * height_;
  if (x0 + 8 > f.width || y0 + height_ > f.height) return false;
  if (f.rgb.size() < static_cast<size_t>(f.width) * f.height * 3) return false;
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
    return emu::Rgb{p[0], p[1], p[2]};
  };
  const emu::Rgb a = pixel(x0, y0);
  emu::Rgb b = a;
  bool have_b = false;
  std::string rows(static_cast<size_t>(height_), '\0');
  int set = 0;
  for (int y = 0; y < height_; ++y) {
    uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      const emu::Rgb p = pixel(x0 + x, y0 + y);
      if (p == a) {
        bits |= static_cast<uint8_t>(0x80 >> x);
        continue;
      }
      if (!have_b) {
        b = p;
        have_b = true;
      } else if (!(p == b)) {
        return false;  // three colours: no character
      }
    }
    rows[static_cast<size_t>(y)] = static_cast<char>(bits);
    set += std::popcount(bits);
  }
  if (!have_b) {
    // One colour: a blank of it, exactly (a scaled picture bleeds the
    // neighbours into it).
    *glyph = ReadGlyph{0x20, a, a};
    return true;
  }
  std::string inverse = rows;
  for (char& c : inverse) c = static_cast<char>(~static_cast<uint8_t>(c));
  // The colour of fewer pixels is more likely the ink: try it first.
  const bool a_is_ink = set * 2 <= 8 * height_;
  const std::string* first = a_is_ink ? &rows : &inverse;
  const std::string* second = a_is_ink ? &inverse : &rows;
  const emu::Rgb ink1 = a_is_ink ? a : b, ink2 = a_is_ink ? b : a;
  if (auto it = codes_.find(*first); it != codes_.end()) {
    *glyph = ReadGlyph{it->second, ink1, ink2};
    return true;
  }
  if (auto it = codes_.find(*second); it != codes_.end()) {
    *glyph = ReadGlyph{it->second, ink2, ink1};
    return true;
  }
  return false;
}

}  // namespace host::term
