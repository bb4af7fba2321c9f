#include "host/screen/scaler.h"

#include <algorithm>

namespace host::screen {

Rect picture_rect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
  if (int64_t{width} * 3 > int64_t{height} * 4) {
    r.h = height;
    r.w = std::max(1, height * 4 / 3);
  } else {
    r.w = width;
    r.h = std::max(1, width * 3 / 4);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

// Each destination pixel covers [d * src / dst, (d + 1) * src / dst) of the
// source and takes the source pixels there in proportion to how much of it
// each covers. Enlarging, a destination pixel covers at most one seam: all
// others are plain copies, and at whole factors none straddles one.
std::vector<Scaler::Tap> Scaler::axis(int src, int dst) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(dst, 0)));
  if (src <= 0 || dst <= 0) return taps;
  for (int d = 0; d < dst; ++d) {
    // In units of 1/dst source pixels.
    const int64_t a = int64_t{d} * src, b = (int64_t{d} + 1) * src;
    Tap t;
    t.i0 = t.i1 = static_cast<int>(a / dst);
    const int64_t seam = (int64_t{t.i0} + 1) * dst;
    if (b > seam && t.i0 + 1 < src) {
      const int w = static_cast<int>(((b - seam) * 256 + (b - a) / 2) / (b - a));
      if (w >= 256) {
        t.i0 = t.i1 = t.i0 + 1;
      } else if (w > 0) {
        t.i1 = t.i0 + 1;
        t.w1 = w;
      }
    }
    taps[static_cast<size_t>(d)] = t;
  }
  return taps;
}

namespace {

inline uint32_t packed_rgb(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

inline uint32_t blend(uint32_t a, uint32_t b, int w) {
  if (w == 0) return a;
  const uint32_t rb =
      ((a & 0xFF00FF) * static_cast<uint32_t>(256 - w) + (b & 0xFF00FF) * static_cast<uint32_t>(w) + 0x800080) >> 8;
  const uint32_t g =
      ((a & 0x00FF00) * static_cast<uint32_t>(256 - w) + (b & 0x00FF00) * static_cast<uint32_t>(w) + 0x008000) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

Rect Scaler::scale(const uint8_t* rgb, int src_w, int src_h, uint32_t* dst, int pitch, const Rect& area, int first,
                   int last) {
  if (src_w <= 0 || src_h <= 0 || area.w <= 0 || area.h <= 0) return {};
  if (src_w != src_w_ || area.w != dst_w_) {
    xs_ = axis(src_w, area.w);
    src_w_ = src_w;
    dst_w_ = area.w;
  }
  if (src_h != src_h_ || area.h != dst_h_) {
    ys_ = axis(src_h, area.h);
    src_h_ = src_h;
    dst_h_ = area.h;
  }
  row0_.resize(static_cast<size_t>(area.w));
  row1_.resize(static_cast<size_t>(area.w));
  // One source row scaled across, kept while the next destination rows use it.
  auto across = [&](int sy, std::vector<uint32_t>& out) {
    const uint8_t* line = rgb + static_cast<size_t>(sy) * static_cast<size_t>(src_w) * 3;
    for (int x = 0; x < area.w; ++x) {
      const Tap& t = xs_[static_cast<size_t>(x)];
      const uint32_t a = packed_rgb(line + t.i0 * 3);
      out[static_cast<size_t>(x)] = t.w1 ? blend(a, packed_rgb(line + t.i1 * 3), t.w1) : a;
    }
  };
  int have0 = -1, have1 = -1;
  int top = area.h, bottom = 0;
  for (int y = 0; y < area.h; ++y) {
    const Tap& t = ys_[static_cast<size_t>(y)];
    if ((t.i0 < first || t.i0 >= last) && (t.w1 == 0 || t.i1 < first || t.i1 >= last)) continue;
    top = std::min(top, y);
    bottom = y + 1;
    if (have0 != t.i0) {
      if (have1 == t.i0) {
        std::swap(row0_, row1_);
        std::swap(have0, have1);
      } else {
        across(t.i0, row0_);
        have0 = t.i0;
      }
    }
    uint32_t* out = dst + static_cast<size_t>(area.y + y) * static_cast<size_t>(pitch) + area.x;
    if (t.w1 == 0) {
      std::copy(row0_.begin(), row0_.end(), out);
      continue;
    }
    if (have1 != t.i1) {
      across(t.i1, row1_);
      have1 = t.i1;
    }
    for (int x = 0; x < area.w; ++x) out[x] = blend(row0_[static_cast<size_t>(x)], row1_[static_cast<size_t>(x)], t.w1);
  }
  if (bottom <= top) return {};
  return Rect{area.x, area.y + top, area.w, bottom - top};
}

}  // namespace host::screen
