// The picture scaled to the window as a CRT shows every mode: filling a 4:3
// area (320x200, 640x350 and 720x400 stretched). Each axis is sampled by
// area: a window pixel takes the picture pixels it covers in proportion, so
// at whole factors the result is nearest-neighbour, pixel for pixel, and
// between them only the window pixels that straddle a seam between two
// picture pixels are a blend of the two; the rest stay sharp copies.
#pragma once
#include <cstdint>
#include <vector>

namespace host::screen {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The 4:3 area of the picture in a window `width` x `height`: as large as
/// fits, centred.
Rect picture_rect(int width, int height);

/// Scales RGB pictures (three bytes a pixel) into 32-bit pixels 0x00RRGGBB.
class Scaler {
 public:
  /// Writes the `src_w` x `src_h` picture `rgb` into `area` of `dst`, whose
  /// rows are `pitch` pixels apart: the destination rows that show source
  /// rows [first, last) (all of them by default). Returns those rows.
  Rect scale(const uint8_t* rgb, int src_w, int src_h, uint32_t* dst, int pitch, const Rect& area, int first = 0,
             int last = 1 << 30);

  /// One destination pixel's sources along an axis: i0 and i1, and the
  /// weight of i1 in 256ths.
  struct Tap {
    int i0 = 0, i1 = 0;
    int w1 = 0;
  };
  /// The taps of `dst` pixels from `src` pixels.
  static std::vector<Tap> axis(int src, int dst);

 private:
  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  std::vector<Tap> xs_, ys_;
  std::vector<uint32_t> row0_, row1_;
};

}  // namespace host::screen
