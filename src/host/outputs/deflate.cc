/*
 * Compresses picture rows into a zlib stream. compress() walks the bytes, asks find() for an
 * earlier copy at a few likely distances and then along hash chains, and gathers literals and
 * matches as tokens with their frequencies. flush() turns the gathered tokens into a block in the
 * cheapest of deflate's three forms. A block may end inside a byte, so the leftover bits pass from
 * one flush() to the next in bits_ and bit_count_. The caller supplies the Adler-32 of the data,
 * which adler32_update() can build up piece by piece.
 */
#include "host/outputs/deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

namespace {

constexpr size_t kWindow = 32768;
// Works as a mask because the window is a power of two.
constexpr size_t kWindowMask = kWindow - 1;
constexpr int kHashBits = 15;
constexpr uint32_t kMinMatch = 3, kMaxMatch = 258;
// A match of three bytes further back than this costs more than its literals.
constexpr uint32_t kTooFar = 4096;
// The hash chain is searched this deep. A match up to kInsertAll bytes puts
// each of its positions in the hash; a longer one every kInsertStep-th and
// its last few, or only those last few when it is a run or the row above:
// the long stretches of a screen, where hashing each byte costs more than
// the matches it finds.
constexpr uint32_t kInsertAll = 32, kInsertStep = 8;
constexpr int kDepth = 32;
// Tokens a block holds before its codes are chosen and it is written.
constexpr size_t kBlockTokens = 1 << 14;

// clang-format off
constexpr uint16_t kLengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
                                    513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
                                    8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code length code's lengths are sent in.
constexpr uint8_t kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// clang-format on

struct Tables {
  uint8_t length_code[kMaxMatch + 1] = {};  // length -> code - 257
  // The first half is indexed by distance - 1 below 256, the second by (distance - 1) >> 7. The
  // coarse half is exact because codes from distance 257 up span whole groups of 128.
  uint8_t dist_code[512] = {};              // see dist_code_of
  Tables() {
    for (int c = 0; c < 29; ++c) {
      const int end = c + 1 < 29 ? kLengthBase[c + 1] : kMaxMatch + 1;
      for (int len = kLengthBase[c]; len < end; ++len) length_code[len] = static_cast<uint8_t>(c);
    }
    length_code[kMaxMatch] = 28;
    for (int c = 0; c < 30; ++c) {
      const uint32_t end = c + 1 < 30 ? kDistBase[c + 1] : kWindow + 1;
      for (uint32_t d = kDistBase[c]; d < end; ++d) {
        const uint32_t v = d - 1;
        if (v < 256)
          dist_code[v] = static_cast<uint8_t>(c);
        else
          dist_code[256 + (v >> 7)] = static_cast<uint8_t>(c);
      }
    }
  }
};
const Tables kTables;

// Takes 1 to 32768. Distance 300 gives v = 299, entry 256 + 2, and so code 16, which covers 257 to
// 384.
int dist_code_of(uint32_t dist) {
  const uint32_t v = dist - 1;
  return v < 256 ? kTables.dist_code[v] : kTables.dist_code[256 + (v >> 7)];
}

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reads four bytes, so a caller must have four left at p. The top 15 bits of the product index
// head_.
uint32_t hash_at(const uint8_t* p) { return (load32(p) * 0x9E3779B1u) >> (32 - kHashBits); }

uint32_t match_length(const uint8_t* a, const uint8_t* b, size_t max) {
  return static_cast<uint32_t>(matching_bytes(a, b, max));
}

// Code lengths of at most `limit` bits for symbols of these frequencies
// (0: unused), a complete code whenever one symbol is used: a lone symbol
// gets a partner, as decoders refuse an incomplete code.
void code_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
  // The key starts as the frequency, then is reused for sums, parent indexes and depths, so the
  // steps below need no second array.
  struct Sym {
    uint32_t key;
    uint16_t sym;
  };
  std::array<Sym, 288> syms;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    lengths[i] = 0;
    if (freq[i]) syms[used++] = Sym{freq[i], static_cast<uint16_t>(i)};
  }
  if (used == 0) return;
  if (used == 1) {
    lengths[syms[0].sym] = 1;
    lengths[syms[0].sym == 0 ? 1 : 0] = 1;
    return;
  }
  // Ties go by symbol, which makes the result the same for any sort implementation.
  std::sort(syms.begin(), syms.begin() + used,
            [](const Sym& a, const Sym& b) { return a.key != b.key ? a.key < b.key : a.sym < b.sym; });
  // Moffat and Katajainen's in-place minimum redundancy lengths: the keys
  // become parents, then depths.
  Sym* a = syms.data();
  a[0].key += a[1].key;
  int root = 0, leaf = 2;
  // Builds the tree from the two smallest items each time: `root` is the oldest node without a
  // parent, `leaf` the next unused symbol. New nodes overwrite slots whose leaf has been used
  // already.
  for (int next = 1; next < used - 1; ++next) {
    if (leaf >= used || a[root].key < a[leaf].key) {
      a[next].key = a[root].key;
      a[root++].key = static_cast<uint32_t>(next);
    } else {
      a[next].key = a[leaf++].key;
    }
    if (leaf >= used || (root < next && a[root].key < a[leaf].key)) {
      a[next].key += a[root].key;
      a[root++].key = static_cast<uint32_t>(next);
    } else {
      a[next].key += a[leaf++].key;
    }
  }
  a[used - 2].key = 0;
  // A parent lies at a higher index than its children, so going downwards finds its depth ready.
  for (int next = used - 3; next >= 0; --next) a[next].key = a[a[next].key].key + 1;
  int avail = 1, taken = 0, depth = 0;
  root = used - 2;
  int next = used - 1;
  // Turns node depths into leaf depths. Of the `avail` places at a depth, `taken` are inner nodes
  // and the rest are leaves, filled from the most frequent end. Frequencies 1, 1, 2, 4 end as
  // lengths 3, 3, 2, 1.
  while (avail > 0) {
    while (root >= 0 && static_cast<int>(a[root].key) == depth) {
      ++taken;
      --root;
    }
    while (avail > taken) {
      a[next--].key = static_cast<uint32_t>(depth);
      --avail;
    }
    avail = 2 * taken;
    ++depth;
    taken = 0;
  }
  // Lengths past the limit: clamp, then lengthen the shortest codes that
  // can give room until the code is complete again.
  int count[16] = {};
  for (int i = 0; i < used; ++i) ++count[std::min<int>(static_cast<int>(a[i].key), limit)];
  // The code space in use, in units of one code of `limit` bits; a complete code uses exactly 1 <<
  // limit.
  uint32_t total = 0;
  for (int i = 1; i <= limit; ++i) total += static_cast<uint32_t>(count[i]) << (limit - i);
  while (total > (1u << limit)) {
    --count[limit];
    // A symbol at the limit gives up its place, and the nearest shorter code splits into two one
    // bit longer, one of them for that symbol. The number of codes stays the same and the space
    // used falls by one unit.
    for (int i = limit - 1; i > 0; --i) {
      if (count[i]) {
        --count[i];
        count[i + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The most frequent symbols (the end of the sorted list) take the shortest.
  int j = used;
  for (int len = 1; len <= limit; ++len)
    for (int c = count[len]; c > 0; --c) lengths[a[--j].sym] = static_cast<uint8_t>(len);
}

// Canonical codes for the lengths, bit-reversed as deflate sends them.
void make_codes(const uint8_t* lengths, int n, uint16_t* codes) {
  int count[16] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  // Unused symbols have length 0; counted here, they would shift the first code of each length.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<uint32_t>(count[bits - 1])) << 1;
    next[bits] = code;
  }
  for (int i = 0; i < n; ++i) {
    const int len = lengths[i];
    if (!len) continue;
    uint32_t c = next[len]++, r = 0;
    // deflate sends a code from its top bit, while BitWriter sends the low bit first: 110 must be
    // stored as 011.
    for (int b = 0; b < len; ++b, c >>= 1) r = (r << 1) | (c & 1);
    codes[i] = static_cast<uint16_t>(r);
  }
}

}  // namespace

// Length of the common start of a and b, at most max; both must have max readable bytes. They may
// overlap, as nothing is written.
size_t matching_bytes(const uint8_t* a, const uint8_t* b, size_t max) {
  size_t n = 0;
  while (n + 8 <= max) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    // On a little-endian machine the lowest differing bit lies in the first differing byte: bit 43
    // means byte 5.
    if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

// Continues from an earlier result, so data may come in pieces; a new stream starts from 1.
uint32_t adler32_update(uint32_t adler, const uint8_t* data, size_t n) {
  constexpr uint32_t kBase = 65521;
  // 5552 bytes is the most whose sums cannot overflow 32 bits before the
  // remainder is taken.
  constexpr size_t kMostBeforeRemainder = 5552;
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    const size_t k = std::min(n, kMostBeforeRemainder);
    for (size_t i = 0; i < k; ++i) {
      a += data[i];
      b += a;
    }
    data += k;
    n -= k;
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

struct RowDeflater::Block {
  uint8_t lit_len[288] = {}, dist_len[32] = {};
  uint16_t lit_code[288] = {}, dist_code[32] = {};
};

RowDeflater::RowDeflater() : head_(size_t{1} << kHashBits), prev_(kWindow) {}

// Puts p at the head of its chain. Positions are stored plus one, so that 0 means an empty slot,
// and the last three bytes are left out because the hash needs four.
void RowDeflater::insert(size_t p) {
  if (p + 4 > size_) return;
  const uint32_t h = hash_at(data_ + p);
  prev_[p & kWindowMask] = head_[h];
  head_[h] = static_cast<uint32_t>(p + 1);
}

// Gives the longest match found at p, or 0. *dist counts only when the result is not 0.
uint32_t RowDeflater::find(size_t p, uint32_t* dist) const {
  const size_t max = std::min<size_t>(kMaxMatch, size_ - p);
  if (max < kMinMatch) return 0;
  const uint8_t* here = data_ + p;
  uint32_t best = 0;
  // Pictures repeat the byte before and the row above so often that these distances come first; a
  // full-length hit skips the chain altogether.
  for (size_t d : near_) {
    if (d == 0 || d > p) continue;
    const uint32_t len = match_length(here, here - d, max);
    if (len > best) {
      best = len;
      *dist = static_cast<uint32_t>(d);
      if (len == max) return best;
    }
  }
  if (max >= 4) {
    uint32_t candidate = head_[hash_at(here)];
    size_t last = p;
    for (int depth = kDepth; candidate != 0 && depth > 0; --depth) {
      const size_t q = candidate - 1;
      // A prev_ slot is reused every 32768 positions, so a link that does not lead further back is
      // stale and ends the search, as does one beyond the window.
      if (q >= last || p - q > kWindow) break;
      last = q;
      // A candidate can beat the best length only if it also matches at that offset, so one byte
      // rules out most of the work. best is below max here, which keeps the read in bounds.
      if (data_[q + best] == here[best]) {
        const uint32_t len = match_length(here, data_ + q, max);
        if (len > best) {
          best = len;
          *dist = static_cast<uint32_t>(p - q);
          if (len == max) break;
        }
      }
      candidate = prev_[q & kWindowMask];
    }
  }
  if (best == kMinMatch && *dist > kTooFar) return 0;
  return best >= kMinMatch ? best : 0;
}

namespace {

// Packs values low bit first. Fewer than 32 bits remain between calls, so the next value fits in
// the 64-bit buffer.
class BitWriter {
 public:
  explicit BitWriter(std::string* out, uint64_t bits, int count) : out_(out), bits_(bits), count_(count) {}
  // The value must have no bits above its n, or they would spill into what follows.
  void put(uint32_t value, int n) {
    bits_ |= static_cast<uint64_t>(value) << count_;
    count_ += n;
    if (count_ >= 32) {
      char b[4] = {static_cast<char>(bits_), static_cast<char>(bits_ >> 8), static_cast<char>(bits_ >> 16),
                   static_cast<char>(bits_ >> 24)};
      out_->append(b, 4);
      bits_ >>= 32;
      count_ -= 32;
    }
  }
  // To the next whole byte, the bits between set to 0.
  void align() {
    while (count_ > 0) {
      *out_ += static_cast<char>(bits_);
      bits_ >>= 8;
      count_ = std::max(0, count_ - 8);
    }
    bits_ = 0;
  }
  uint64_t bits() const { return bits_; }
  int count() const { return count_; }

 private:
  std::string* out_;
  uint64_t bits_;
  int count_;
};

}  // namespace

// Writes the gathered tokens as one block, or as several when stored. data_[from, to) are the
// bytes the tokens stand for, needed for the stored form.
void RowDeflater::flush(bool last, size_t from, size_t to) {
  Block b;
  lit_freq_[256] = 1;  // the end of the block
  code_lengths(lit_freq_, 286, 15, b.lit_len);
  uint32_t dist_freq[30];
  std::copy(std::begin(dist_freq_), std::end(dist_freq_), dist_freq);
  // A block without matches still has to send a distance code. The copy is changed and not
  // dist_freq_, so the costs below stay right.
  if (std::count_if(dist_freq, dist_freq + 30, [](uint32_t f) { return f != 0; }) == 0) dist_freq[0] = 1;
  code_lengths(dist_freq, 30, 15, b.dist_len);

  // Bits that both coded forms spend on extra bits.
  uint64_t extra = 0;
  for (int c = 0; c < 29; ++c) extra += uint64_t{lit_freq_[257 + c]} * kLengthExtra[c];
  for (int c = 0; c < 30; ++c) extra += uint64_t{dist_freq_[c]} * kDistExtra[c];

  // The dynamic header: both code lengths run-length coded.
  int hlit = 286, hdist = 30;
  while (hlit > 257 && b.lit_len[hlit - 1] == 0) --hlit;
  while (hdist > 1 && b.dist_len[hdist - 1] == 0) --hdist;
  // Literal and distance lengths form one list, so a run may cross from one to the other.
  uint8_t lens[286 + 30];
  std::copy(b.lit_len, b.lit_len + hlit, lens);
  std::copy(b.dist_len, b.dist_len + hdist, lens + hlit);
  const int n = hlit + hdist;
  struct Rle {
    uint8_t sym, extra;
  };
  std::array<Rle, 286 + 30> rle;
  int rles = 0;
  uint32_t cl_freq[19] = {};
  auto emit = [&](int sym, int extra_value) {
    rle[rles++] = Rle{static_cast<uint8_t>(sym), static_cast<uint8_t>(extra_value)};
    ++cl_freq[sym];
  };
  for (int i = 0; i < n;) {
    const uint8_t v = lens[i];
    int run = 1;
    while (i + run < n && lens[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      // Symbol 18 stands for 11 to 138 zeros and 17 for 3 to 10: 140 zeros become one 18 for 138
      // and two plain zeros.
      while (run >= 11) {
        const int r = std::min(run, 138);
        emit(18, r - 11);
        run -= r;
      }
      if (run >= 3) {
        emit(17, run - 3);
        run = 0;
      }
    } else {
      // Symbol 16 repeats the length before it, so a run's first length goes out plain. Eight
      // fives become 5, a repeat of six, and 5.
      emit(v, 0);
      --run;
      while (run >= 3) {
        const int r = std::min(run, 6);
        emit(16, r - 3);
        run -= r;
      }
    }
    for (; run > 0; --run) emit(v, 0);
  }
  uint8_t cl_len[19];
  uint16_t cl_code[19] = {};
  code_lengths(cl_freq, 19, 7, cl_len);
  int hclen = 19;
  while (hclen > 4 && cl_len[kClOrder[hclen - 1]] == 0) --hclen;
  // 17 is the block's 3 header bits and the three counts of 5, 5 and 4 bits.
  uint64_t dynamic_bits = 17 + 3 * static_cast<uint64_t>(hclen) + extra;
  for (int i = 0; i < rles; ++i) {
    const int s = rle[i].sym;
    dynamic_bits += cl_len[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
  }
  for (int i = 0; i < 286; ++i) dynamic_bits += uint64_t{lit_freq_[i]} * b.lit_len[i];
  for (int i = 0; i < 30; ++i) dynamic_bits += uint64_t{dist_freq_[i]} * b.dist_len[i];

  uint64_t fixed_bits = 3 + extra;
  for (int i = 0; i < 286; ++i) fixed_bits += uint64_t{lit_freq_[i]} * (i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
  for (int i = 0; i < 30; ++i) fixed_bits += uint64_t{dist_freq_[i]} * 5;
  const size_t raw = to - from;
  // An upper bound: five bytes of header for each piece of up to 65535 bytes, and 7 bits to reach
  // a whole byte.
  const uint64_t stored_bits = (raw + 5 * (raw / 65535 + 1)) * 8 + 7;

  BitWriter w(out_, bits_, bit_count_);
  if (stored_bits < dynamic_bits && stored_bits < fixed_bits) {
    size_t at = from;
    do {
      const size_t len = std::min<size_t>(65535, to - at);
      const bool final_one = last && at + len == to;
      w.put(final_one ? 1 : 0, 3);
      // Stored bytes begin on a byte boundary. It also empties the writer, so appending to *out_
      // directly keeps the order.
      w.align();
      const char head[4] = {static_cast<char>(len), static_cast<char>(len >> 8), static_cast<char>(~len),
                            static_cast<char>(~len >> 8)};
      out_->append(head, 4);
      out_->append(reinterpret_cast<const char*>(data_ + at), len);
      at += len;
    } while (at < to);
  } else {
    // A tie goes to the fixed codes, which need no code table in the stream.
    if (fixed_bits <= dynamic_bits) {
      // Symbols 286 and 287 do not occur in the data but count among the 8-bit codes; without them
      // the 9-bit codes would start at the wrong value.
      for (int i = 0; i < 288; ++i) b.lit_len[i] = static_cast<uint8_t>(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
      for (int i = 0; i < 30; ++i) b.dist_len[i] = 5;
      w.put(last ? 1 : 0, 1);
      w.put(1, 2);
    } else {
      w.put(last ? 1 : 0, 1);
      w.put(2, 2);
      w.put(static_cast<uint32_t>(hlit - 257), 5);
      w.put(static_cast<uint32_t>(hdist - 1), 5);
      w.put(static_cast<uint32_t>(hclen - 4), 4);
      for (int i = 0; i < hclen; ++i) w.put(cl_len[kClOrder[i]], 3);
      make_codes(cl_len, 19, cl_code);
      for (int i = 0; i < rles; ++i) {
        const int s = rle[i].sym;
        w.put(cl_code[s], cl_len[s]);
        if (s == 16) w.put(rle[i].extra, 2);
        if (s == 17) w.put(rle[i].extra, 3);
        if (s == 18) w.put(rle[i].extra, 7);
      }
    }
    make_codes(b.lit_len, 288, b.lit_code);
    make_codes(b.dist_len, 30, b.dist_code);
    for (uint32_t t : tokens_) {
      // A token is length << 16 | distance, or the bare byte of a literal, whose length part is 0.
      const uint32_t len = t >> 16;
      if (len == 0) {
        w.put(b.lit_code[t], b.lit_len[t]);
        continue;
      }
      const uint32_t dist = t & 0xFFFF;
      // Length 20 at distance 300 goes out as symbol 269 with 1 in two extra bits, then distance
      // code 16 with 43 in seven.
      const int lc = kTables.length_code[len];
      w.put(b.lit_code[257 + lc], b.lit_len[257 + lc]);
      if (kLengthExtra[lc]) w.put(len - kLengthBase[lc], kLengthExtra[lc]);
      const int dc = dist_code_of(dist);
      w.put(b.dist_code[dc], b.dist_len[dc]);
      if (kDistExtra[dc]) w.put(dist - kDistBase[dc], kDistExtra[dc]);
    }
    w.put(b.lit_code[256], b.lit_len[256]);
  }
  // The checksum after the last block needs a whole byte; other blocks hand their spare bits on.
  if (last) w.align();
  bits_ = w.bits();
  bit_count_ = w.count();
  tokens_.clear();
  std::fill(std::begin(lit_freq_), std::end(lit_freq_), 0);
  std::fill(std::begin(dist_freq_), std::end(dist_freq_), 0);
}

// Appends a whole zlib stream to *out. `row` and `pixel` are byte distances that steer the search
// and do not affect correctness; `adler` must be the checksum of the same `size` bytes.
void RowDeflater::compress(const uint8_t* data, size_t size, size_t row, size_t pixel, uint32_t adler,
                           std::string* out) {
  data_ = data;
  size_ = size;
  out_ = out;
  bits_ = 0;
  bit_count_ = 0;
  // The byte before, the pixel above, and its neighbours to the right and left. When lengths tie,
  // the earlier entry wins.
  const size_t near[4] = {1, row, row > pixel ? row - pixel : 0, row + pixel};
  // 0 switches a slot off: too far for the window, or a repeat of distance 1.
  for (int i = 0; i < 4; ++i) near_[i] = near[i] <= kWindow && (i == 0 || near[i] > 1) ? near[i] : 0;
  // prev_ needs no clearing: a slot is reached through head_, after insert() has written it in
  // this call.
  std::fill(head_.begin(), head_.end(), 0);
  tokens_.clear();
  tokens_.reserve(kBlockTokens + 1);
  std::fill(std::begin(lit_freq_), std::end(lit_freq_), 0);
  std::fill(std::begin(dist_freq_), std::end(dist_freq_), 0);

  *out += '\x78';  // deflate, a 32 KiB window
  *out += '\xDA';  // the best compression; no dictionary
  auto literal = [&](size_t p) {
    tokens_.push_back(data[p]);
    ++lit_freq_[data[p]];
  };
  size_t p = 0, block_from = 0;
  bool inserted = false;  // p is in the hash already
  bool have_next = false;
  uint32_t next_len = 0, next_dist = 0;
  while (p < size) {
    uint32_t dist = 0, len;
    // The search for this position was made when the byte before was put off, so its result is
    // used again.
    if (have_next) {
      len = next_len;
      dist = next_dist;
      have_next = false;
    } else {
      len = find(p, &dist);
    }
    if (!inserted) insert(p);
    if (len == 0) {
      literal(p++);
      inserted = false;
      continue;
    }
    // Lazy matching: a longer match one byte on takes this byte as a literal
    // (nothing is longer than the longest).
    if (len < kMaxMatch && p + 1 < size) {
      next_dist = 0;
      next_len = find(p + 1, &next_dist);
      // With 5 bytes found at p and 9 at p + 1, p goes out as a literal and the longer match is
      // weighed next.
      if (next_len > len) {
        have_next = true;
        literal(p++);
        inserted = false;
        continue;
      }
    }
    tokens_.push_back(len << 16 | dist);
    ++lit_freq_[257 + kTables.length_code[len]];
    ++dist_freq_[dist_code_of(dist)];
    const size_t end = p + len;
    if (len <= kInsertAll) {
      for (size_t q = p + 1; q < end; ++q) insert(q);
    } else {
      if (dist != 1 && dist != row)
        for (size_t q = p + kInsertStep; q < end - 3; q += kInsertStep) insert(q);
      // The last three positions go in at any distance, so that a later match can start near the
      // end of this one and run past it.
      for (size_t q = end - 3; q < end; ++q) insert(q);
    }
    p = end;
    inserted = false;
    if (tokens_.size() >= kBlockTokens) {
      // The cut falls between tokens, so p is exactly where the block's input ends.
      flush(false, block_from, p);
      block_from = p;
    }
  }
  // Runs for empty input too, which gives a block holding just its end symbol.
  flush(true, block_from, size);
  // zlib stores the checksum with its highest byte first, unlike the rest of the stream.
  for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>(adler >> shift);
}

}  // namespace host
