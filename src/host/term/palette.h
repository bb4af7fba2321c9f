// The colours of a sixel picture: a sixel image holds at most 256. A
// picture with no more keeps every one of its colours exactly; one with
// more gets the 256 that serve it best (median cut on its histogram, each
// box split where it most lowers the error).
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "emu/frame.h"

namespace host::term {

class PicturePalette {
 public:
  /// The palette of `pixels` RGB pixels (three bytes each).
  PicturePalette(const uint8_t* rgb, size_t pixels);
  const std::vector<emu::Rgb>& colours() const { return colours_; }
  /// True when every colour of the picture is in the palette as it is.
  bool exact() const { return exact_; }
  /// The palette index that stands for a colour of the picture (others: 0).
  uint8_t index(uint8_t r, uint8_t g, uint8_t b) const {
    auto it = index_.find(pack(r, g, b));
    return it == index_.end() ? 0 : it->second;
  }

 private:
  static uint32_t pack(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }
  std::vector<emu::Rgb> colours_;
  std::unordered_map<uint32_t, uint8_t> index_;
  bool exact_ = true;
};

}  // namespace host::term
