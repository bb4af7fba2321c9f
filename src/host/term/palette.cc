#include "host/term/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>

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

ColourMap::ColourMap() : keys_(64, kEmpty), values_(64, 0), shift_(32 - 6) {}

size_t ColourMap::slot(uint32_t colour) const {
  // The high bits of the product: its low bits follow the blue channel alone.
  const size_t mask = keys_.size() - 1;
  size_t at = static_cast<uint32_t>(colour * 0x9E3779B1u) >> shift_;
  while (keys_[at] != colour && keys_[at] != kEmpty) at = (at + 1) & mask;
  return at;
}

uint32_t& ColourMap::operator[](uint32_t colour) {
  size_t at = slot(colour);
  if (keys_[at] == kEmpty) {
    if (2 * (size_ + 1) > keys_.size()) {
      grow();
      at = slot(colour);
    }
    keys_[at] = colour;
    values_[at] = 0;
    ++size_;
  }
  return values_[at];
}

const uint32_t* ColourMap::find(uint32_t colour) const {
  const size_t at = slot(colour);
  return keys_[at] == colour ? &values_[at] : nullptr;
}

void ColourMap::grow() {
  std::vector<uint32_t> keys(keys_.size() * 2, kEmpty), values(keys_.size() * 2, 0);
  keys.swap(keys_);
  values.swap(values_);
  --shift_;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] != kEmpty) {
      const size_t at = slot(keys[i]);
      keys_[at] = keys[i];
      values_[at] = values[i];
    }
}

PicturePalette::PicturePalette(const uint8_t* rgb, size_t pixels) {
  // A run of one colour counts at once: the screens are bars and ramps.
  ColourMap histogram;
  for (size_t i = 0; i < pixels;) {
    const uint8_t* p = rgb + 3 * i;
    size_t run = 1;
    while (i + run < pixels && p[3 * run] == p[0] && p[3 * run + 1] == p[1] && p[3 * run + 2] == p[2]) ++run;
    histogram[pack(p[0], p[1], p[2])] += static_cast<uint32_t>(run);
    i += run;
  }
  std::vector<Entry> entries;
  entries.reserve(histogram.size());
  histogram.each([&](uint32_t colour, uint32_t count) {
    entries.push_back(Entry{
        {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)}, count});
  });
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
    auto worst =
        std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
    if (worst->error <= 0) break;
    const Box b = *worst;
    const int axis = b.axis;
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(b.begin),
              entries.begin() + static_cast<std::ptrdiff_t>(b.end),
              [axis](const Entry& x, const Entry& y) { return x.c[axis] < y.c[axis]; });
    uint64_t total = 0, run = 0;
    for (size_t i = b.begin; i < b.end; ++i) total += entries[i].count;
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
    const uint8_t index = static_cast<uint8_t>(colours_.size());
    colours_.push_back(emu::Rgb{static_cast<uint8_t>(sum[0] / n + 0.5), static_cast<uint8_t>(sum[1] / n + 0.5),
                                static_cast<uint8_t>(sum[2] / n + 0.5)});
    for (size_t i = b.begin; i < b.end; ++i) index_[pack(entries[i].c[0], entries[i].c[1], entries[i].c[2])] = index;
  }
}

}  // namespace host::term
