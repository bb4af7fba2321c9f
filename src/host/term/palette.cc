/*
 * Builds a palette of up to 256 colours for a picture and a map from each of its colours to a
 * palette index. The pixels become a histogram of distinct colours; a small one is copied as it
 * is, a larger one is cut into boxes that each yield their mean. Boxes are index ranges over one
 * shared entry array, so splitting a box may reorder entries only inside its own range.
 */
#include "host/term/palette.h"

#include <algorithm>
#include <array>

namespace host::term {
namespace {

struct Entry {
  std::array<uint8_t, 3> c;
  uint32_t count;
};

// A box of the colour space: a range of the entries, and what splitting
// it would gain.
struct Box {
  size_t begin, end;
  double error;  // the count-weighted squared error around the box's mean
  int axis;      // the channel of the largest spread
};

// Gets each channel's squared error from running sums as sq - sum * sum / n. Single pixels of 10
// and 20 give 500 - 900 / 2 = 50. The range must not be empty, since n divides.
Box measure(std::vector<Entry>& e, size_t begin, size_t end) {
  double n = 0, sum[3] = {}, sq[3] = {};
  for (size_t i = begin; i < end; ++i) {
    const double w = e[i].count;
    n += w;
    for (int k = 0; k < 3; ++k) {
      sum[k] += w * e[i].c[k];
      sq[k] += w * e[i].c[k] * e[i].c[k];
    }
  }
  Box b{begin, end, 0, 0};
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    const double var = sq[k] - sum[k] * sum[k] / n;
    b.error += var;
    if (var > best) {
      best = var;
      b.axis = k;
    }
  }
  // A single colour cannot be split, and rounding could leave a tiny error that would get it
  // chosen.
  if (end - begin < 2) b.error = 0;
  return b;
}

}  // namespace

PicturePalette::PicturePalette(const uint8_t* rgb, size_t pixels) {
  std::unordered_map<uint32_t, uint32_t> histogram;
  histogram.reserve(std::min<size_t>(pixels, 1 << 16));
  for (size_t i = 0; i < pixels; ++i) ++histogram[pack(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])];
  std::vector<Entry> entries;
  entries.reserve(histogram.size());
  for (const auto& [colour, count] : histogram)
    entries.push_back(Entry{{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour)},
                            count});
  // The same picture always gets the same palette.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.c < b.c; });
  exact_ = entries.size() <= 256;
  if (exact_) {
    for (const Entry& e : entries) {
      index_[pack(e.c[0], e.c[1], e.c[2])] = static_cast<uint8_t>(colours_.size());
      colours_.push_back(emu::Rgb{e.c[0], e.c[1], e.c[2]});
    }
    return;
  }
  // Median cut: the box of the largest error is split across its widest
  // channel where half its pixels lie on either side.
  std::vector<Box> boxes{measure(entries, 0, entries.size())};
  while (boxes.size() < 256) {
    auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
    if (worst->error <= 0) break;
    // A copy, because *worst is overwritten by the lower half while b.end is still needed; the
    // later push_back may also move the boxes.
    const Box b = *worst;
    const int axis = b.axis;
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(b.begin), entries.begin() + static_cast<std::ptrdiff_t>(b.end),
              [axis](const Entry& x, const Entry& y) { return x.c[axis] < y.c[axis]; });
    uint64_t total = 0, run = 0;
    for (size_t i = b.begin; i < b.end; ++i) total += entries[i].count;
    // Both halves keep at least one entry: cut starts past begin, and the loop stops before the
    // last entry. Counts 1, 1, 6 never reach half of 8 before that, so the cut falls in front of
    // the 6.
    size_t cut = b.begin + 1;
    for (size_t i = b.begin; i + 1 < b.end; ++i) {
      run += entries[i].count;
      cut = i + 1;
      if (2 * run >= total) break;
    }
    *worst = measure(entries, b.begin, cut);
    boxes.push_back(measure(entries, cut, b.end));
  }
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.begin < b.begin; });
  for (const Box& b : boxes) {
    double n = 0, sum[3] = {};
    for (size_t i = b.begin; i < b.end; ++i) {
      n += entries[i].count;
      for (int k = 0; k < 3; ++k) sum[k] += static_cast<double>(entries[i].count) * entries[i].c[k];
    }
    // At most 256 boxes exist, so the index fits a byte.
    const uint8_t index = static_cast<uint8_t>(colours_.size());
    // Adding 0.5 rounds to nearest: three pixels of 10 and one of 20 average 12.5 and give 13.
    colours_.push_back(emu::Rgb{static_cast<uint8_t>(sum[0] / n + 0.5), static_cast<uint8_t>(sum[1] / n + 0.5),
                                static_cast<uint8_t>(sum[2] / n + 0.5)});
    for (size_t i = b.begin; i < b.end; ++i) index_[pack(entries[i].c[0], entries[i].c[1], entries[i].c[2])] = index;
  }
}

}  // namespace host::term
