// A deflate compressor for the filtered rows of a picture. The screens are
// bars, blocks, ramps and text: rows that repeat the row above, rows that
// are the row above moved a pixel, long runs of one byte. Before a short
// hash search it tries those places (the byte before, the same place a row
// up and a pixel either side of it), so such rows cost a few tokens and a
// long match is passed over without hashing each byte of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

/// How many of the first `max` bytes at `a` and `b` agree.
size_t matching_bytes(const uint8_t* a, const uint8_t* b, size_t max);

/// The Adler-32 checksum of a zlib stream, `adler` (1 at the start) taken
/// on over `n` more bytes.
uint32_t adler32_update(uint32_t adler, const uint8_t* data, size_t n);

class RowDeflater {
 public:
  RowDeflater();

  /// Appends the zlib stream (RFC 1950) of `data` to `out`: rows of `row`
  /// bytes (the filter byte included) holding pixels `pixel` bytes apart,
  /// whose Adler-32 is `adler` (the caller knows it cheaper, from its rows).
  void compress(const uint8_t* data, size_t size, size_t row, size_t pixel, uint32_t adler, std::string* out);

 private:
  struct Block;
  uint32_t find(size_t p, uint32_t* dist) const;
  void insert(size_t p);
  void flush(bool last, size_t from, size_t to);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t near_[4] = {};           // the distances tried before the hash search
  std::vector<uint32_t> head_;    // the latest position + 1 of each hash
  std::vector<uint32_t> prev_;    // the position + 1 before it, by position in the window
  std::vector<uint32_t> tokens_;  // a literal byte, or length << 16 | distance
  uint32_t lit_freq_[286] = {};
  uint32_t dist_freq_[30] = {};
  std::string* out_ = nullptr;
  uint64_t bits_ = 0;
  int bit_count_ = 0;
};

}  // namespace host
