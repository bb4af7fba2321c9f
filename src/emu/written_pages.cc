/*
 * Turns written byte ranges into page bits and hands the marked pages back in ascending order,
 * once.
 */
#include "emu/written_pages.h"

namespace emu {

void WrittenPages::mark(std::size_t at, std::size_t count) {
  // Without this, an empty range at byte 0 would wrap below zero and mark all 512 pages.
  if (count == 0) return;
  const std::size_t last = (at + count - 1) >> kPageShift;
  for (std::size_t page = at >> kPageShift; page <= last && page < kMaxPages; ++page)
    bits_[page >> 6] |= uint64_t{1} << (page & 63);
}

std::vector<uint32_t> WrittenPages::take(std::size_t size) {
  const std::size_t pages = (size + kPageBytes - 1) >> kPageShift;
  std::vector<uint32_t> out;
  for (std::size_t page = 0; page < pages; ++page) {
    // Pages from kMaxPages up have no bit, so they are reported on each call.
    if (all_ || page >= kMaxPages || (bits_[page >> 6] >> (page & 63) & 1)) out.push_back(uint32_t(page));
  }
  bits_ = {};
  all_ = false;
  return out;
}

}  // namespace emu
