// Which 4 KiB pages of video memory were written: one bit a page, set by
// every path that stores into the memory. Two readers take them, each
// forgetting only its own: a commit of the machine writes those pages and
// compares nothing, and the picture redraws only the lines they hold.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

/// A set of 4 KiB pages of video memory.
class PageSet {
 public:
  static constexpr uint32_t kPageShift = 12;
  static constexpr uint32_t kPageBytes = 1u << kPageShift;
  static constexpr uint32_t kMaxPages = 512;  // 2 MiB, the most a strap installs

  /// The page of byte `at`.
  void add(std::size_t at) {
    const std::size_t page = at >> kPageShift;
    if (page < kMaxPages) bits_[page >> 6] |= uint64_t{1} << (page & 63);
  }
  /// The pages of `count` bytes from `at`.
  void add(std::size_t at, std::size_t count);
  /// Every page.
  void add_all() { all_ = true; }
  bool empty() const;
  /// True when a page of the bytes from `at` to at + count - 1 is in the set.
  bool holds_any(std::size_t at, std::size_t count) const;
  /// The pages in the set, in order, among the pages of a memory of `size` bytes.
  std::vector<uint32_t> pages(std::size_t size) const;

 private:
  std::array<uint64_t, kMaxPages / 64> bits_{};
  bool all_ = false;
};

class WrittenPages {
 public:
  static constexpr uint32_t kPageShift = PageSet::kPageShift;
  static constexpr uint32_t kPageBytes = PageSet::kPageBytes;
  static constexpr uint32_t kMaxPages = PageSet::kMaxPages;

  /// The byte at `at` was written.
  void mark(std::size_t at) {
    commit_.add(at);
    picture_.add(at);
  }
  /// `count` bytes from `at` were written.
  void mark(std::size_t at, std::size_t count) {
    commit_.add(at, count);
    picture_.add(at, count);
  }
  /// Anything may have been written (the memory was handed out for writing,
  /// resized or replaced).
  void mark_all() {
    commit_.add_all();
    picture_.add_all();
  }
  /// The pages written since the last take, in order, among the pages of a
  /// memory of `size` bytes; forgets them (a commit's reading).
  std::vector<uint32_t> take(std::size_t size);
  /// The pages written since the picture last took them; forgets them.
  PageSet take_for_picture();

 private:
  PageSet commit_, picture_;
};

}  // namespace emu
