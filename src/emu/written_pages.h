// Which 4 KiB pages of video memory were written since someone last asked:
// one bit a page, set by every path that stores into the memory, so that a
// commit of the machine writes those pages and compares nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

class WrittenPages {
 public:
  static constexpr uint32_t kPageShift = 12;
  static constexpr uint32_t kPageBytes = 1u << kPageShift;
  static constexpr uint32_t kMaxPages = 512;  // 2 MiB, the most a strap installs

  /// The byte at `at` was written.
  void mark(std::size_t at) {
    const std::size_t page = at >> kPageShift;
    if (page < kMaxPages) bits_[page >> 6] |= uint64_t{1} << (page & 63);
  }
  /// `count` bytes from `at` were written.
  void mark(std::size_t at, std::size_t count);
  /// Anything may have been written (the memory was handed out for writing,
  /// resized or replaced).
  void mark_all() { all_ = true; }
  /// The pages written, in order, among the pages of a memory of `size`
  /// bytes; forgets them.
  std::vector<uint32_t> take(std::size_t size);

 private:
  std::array<uint64_t, kMaxPages / 64> bits_{};
  bool all_ = false;
};

}  // namespace emu
