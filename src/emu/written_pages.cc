/*
 * Keeps a bitmap of written pages, 64 to a word, plus a flag that stands for all pages without
 * touching the bits. Marks go into two sets, and each reader empties only its own. Pages past the
 * bitmap are dropped when added but count as written when queried.
 */
#include "emu/written_pages.h"

#include <algorithm>
#include <utility>

namespace emu {

void PageSet::add(std::size_t at, std::size_t count) {
  if (count == 0) return;
  const std::size_t first = at >> kPageShift;
  const std::size_t last = std::min<std::size_t>((at + count - 1) >> kPageShift, kMaxPages - 1);
  // A word of 64 pages at a time: the bits from `first` to `last` in it.
  for (std::size_t page = first; page <= last; page = (page | 63) + 1) {
    const std::size_t end = std::min<std::size_t>(last, page | 63);
    // For pages 63 to 64, the first pass sets bit 63 of word 0 and the second bit 0 of word 1.
    const uint64_t bits = ~uint64_t{0} >> (63 - (end - page)) << (page & 63);
    bits_[page >> 6] |= bits;
  }
}

bool PageSet::empty() const {
  if (all_) return false;
  for (uint64_t word : bits_) {
    if (word) return false;
  }
  return true;
}

bool PageSet::holds_any(std::size_t at, std::size_t count) const {
  if (count == 0) return false;
  if (all_) return true;
  const std::size_t last = (at + count - 1) >> kPageShift;
  for (std::size_t page = at >> kPageShift; page <= last; ++page) {
    if (page >= kMaxPages) return true;  // beyond what the set counts: taken as written
    if (bits_[page >> 6] >> (page & 63) & 1) return true;
  }
  return false;
}

std::vector<uint32_t> PageSet::pages(std::size_t size) const {
  const std::size_t count = (size + kPageBytes - 1) >> kPageShift;
  std::vector<uint32_t> out;
  for (std::size_t page = 0; page < count; ++page) {
    if (all_ || page >= kMaxPages || (bits_[page >> 6] >> (page & 63) & 1)) out.push_back(uint32_t(page));
  }
  return out;
}

std::vector<uint32_t> WrittenPages::take(std::size_t size) {
  std::vector<uint32_t> out = commit_.pages(size);
  // Resets the whole set, so marks past `size` are forgotten without being returned.
  commit_ = PageSet{};
  return out;
}

PageSet WrittenPages::take_for_picture() { return std::exchange(picture_, PageSet{}); }

}  // namespace emu
