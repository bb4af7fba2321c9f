// The text the video BIOS draws on graphics screens, read back from the
// pixels: where the picture is cut into the BIOS's character cells (8 pixels
// wide, as high as the font the frame says the BIOS draws with), a cell
// whose pixels are exactly one glyph of that font in two colours is that
// character.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "emu/frame.h"

namespace host::term {

/// The BIOS's character grid over a graphics picture: the whole rows from
/// the top; cols 0 when the picture's width does not divide into cells or
/// the frame has no font.
struct TextGrid {
  int cols = 0, rows = 0, char_height = 16;
};
TextGrid text_grid(const emu::Frame& frame);

/// A character read from a cell: code page 437 code, ink and paper.
struct ReadGlyph {
  uint8_t code = 0;
  emu::Rgb fg, bg;
};

class GlyphReader {
 public:
  explicit GlyphReader(const emu::Font& font);
  int char_height() const { return height_; }
  /// Whether this reader reads `font`.
  bool reads(const emu::Font& font) const {
    return font.rows == rows_ && font.height == height_ && font.stride == stride_;
  }
  /// Reads the cell (col, row) of the grid from the frame's pixels; a cell
  /// of one colour reads as a blank in it.
  bool read(const emu::Frame& frame, int col, int row, ReadGlyph* glyph) const;

 private:
  const uint8_t* rows_;
  int height_, stride_;
  std::unordered_map<std::string, uint8_t> codes_;  // glyph rows -> code
};

}  // namespace host::term
