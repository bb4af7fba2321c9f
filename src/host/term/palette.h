// The colours of a sixel picture: a sixel image holds at most 256. A
// picture with no more keeps every one of its colours exactly; one with
// more gets the 256 that serve it best (median cut on its histogram, each
// box split where it most lowers the error).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/frame.h"

namespace host::term {

/// Colours to numbers: an open-addressing table that grows as it fills.
class ColourMap {
 public:
  ColourMap();
  /// The number kept for `colour`, made 0 when it is new.
  uint32_t& operator[](uint32_t colour);
  /// The number kept for `colour`, or nullptr.
  const uint32_t* find(uint32_t colour) const;
  size_t size() const { return size_; }
  /// Calls f(colour, number) for every colour, in no order.
  template <typename F>
  void each(F&& f) const {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != kEmpty) f(keys_[i], values_[i]);
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;  // no colour: colours have 24 bits
  size_t slot(uint32_t colour) const;
  void grow();
  std::vector<uint32_t> keys_, values_;  // a power of two of slots
  int shift_;                            // 32 less the bits of a slot's number
  size_t size_ = 0;
};

class PicturePalette {
 public:
  /// The palette of `pixels` RGB pixels (three bytes each).
  PicturePalette(const uint8_t* rgb, size_t pixels);
  const std::vector<emu::Rgb>& colours() const { return colours_; }
  /// True when every colour of the picture is in the palette as it is.
  bool exact() const { return exact_; }
  /// The palette index that stands for a colour of the picture (others: 0).
  uint8_t index(uint8_t r, uint8_t g, uint8_t b) const {
    const uint32_t* i = index_.find(pack(r, g, b));
    return i ? static_cast<uint8_t>(*i) : 0;
  }

 private:
  static uint32_t pack(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }
  std::vector<emu::Rgb> colours_;
  ColourMap index_;
  bool exact_ = true;
};

}  // namespace host::term
