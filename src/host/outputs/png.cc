#include "host/outputs/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "emu/monitor.h"
#include "host/core/monitor_text.h"
#include "host/outputs/deflate.h"

namespace host {

namespace {

bool frame_has_picture(const emu::Frame& f) {
  if (f.width <= 0 || f.height <= 0) return false;
  size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  if (f.indexed) return f.index.size() >= pixels;
  return f.rgb.size() >= pixels * 3;
}

uint32_t key_of(emu::Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// Palette entries for up to 256 colours, in the order they are first asked
// for; a small open-addressing table from colour to entry.
class ColourTable {
 public:
  // The entry of `colour`, or -1 once more than 256 colours have come.
  int entry(uint32_t colour) {
    size_t at = (colour * 0x9E3779B1u) >> 23;  // 512 slots
    for (;;) {
      Slot& s = slots_[at];
      if (s.used && s.colour == colour) return s.entry;
      if (!s.used) {
        if (count_ == 256) return -1;
        s = Slot{true, static_cast<uint8_t>(count_), colour};
        colours_[count_++] = colour;
        return s.entry;
      }
      at = (at + 1) & 511;
    }
  }
  int count() const { return count_; }
  uint32_t colour(int entry) const { return colours_[entry]; }

 private:
  struct Slot {
    bool used = false;
    uint8_t entry = 0;
    uint32_t colour = 0;
  };
  std::array<Slot, 512> slots_{};
  std::array<uint32_t, 256> colours_{};
  int count_ = 0;
};

int depth_for(int colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// One row of entries packed at `depth` bits, the leftmost pixel in the
// highest bits of a byte; `map` turns each input byte into its entry (none:
// the bytes are entries).
void pack_row(const uint8_t* in, size_t width, int depth, const uint8_t* map, uint8_t* out) {
  static const std::array<uint8_t, 256> kIdentity = [] {
    std::array<uint8_t, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
  }();
  if (depth == 8) {
    if (!map) {
      std::memcpy(out, in, width);
      return;
    }
    for (size_t x = 0; x < width; ++x) out[x] = map[in[x]];
    return;
  }
  if (!map) map = kIdentity.data();
  const size_t per_byte = 8 / static_cast<size_t>(depth);
  const size_t whole = width / per_byte;
  for (size_t i = 0; i < whole; ++i, in += per_byte) {
    unsigned b = 0;
    for (size_t k = 0; k < per_byte; ++k) b = b << depth | map[in[k]];
    out[i] = static_cast<uint8_t>(b);
  }
  const size_t rest = width % per_byte;
  if (rest) {
    unsigned b = 0;
    for (size_t k = 0; k < rest; ++k) b = b << depth | map[in[k]];
    out[whole] = static_cast<uint8_t>(b << (depth * (per_byte - rest)));
  }
}

bool same_row(const uint8_t* a, const uint8_t* b, size_t n) { return std::memcmp(a, b, n) == 0; }

void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// A chunk: its length, type, data and the CRC of type and data.
void chunk(std::string& out, const char* type, std::string_view data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t from = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + from), static_cast<uInt>(out.size() - from));
  put32(out, static_cast<uint32_t>(crc));
}

// Bytes a picture overwrites before it reads them: kept from one picture to
// the next and never cleared. The first storage has room for the rows of a
// picture of 1280x1024 (the largest the BIOS sets) at three bytes a pixel,
// so that a run whose pictures grow mode by mode makes it once; pages never
// written cost no memory.
class Scratch {
 public:
  uint8_t* take(size_t n) {
    if (n > room_) {
      room_ = std::max(std::bit_ceil(n), size_t{(1280 * 3 + 1) * 1024});
      bytes_.reset(new uint8_t[room_]);
    }
    size_ = n;
    return bytes_.get();
  }
  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t room_ = 0, size_ = 0;
};

}  // namespace

// The picture as the file holds it, behind the filter bytes: rows of packed
// palette entries (1, 2, 4 or 8 bits) with the colours they stand for, or
// rows of RGB. A palette row that repeats the one above is sent as its
// difference from it (all zeros) and any other as it is: the screens are
// bars, blocks and text, and the difference of two unlike rows of entries
// only hides their own repeats. RGB rows are smooth ramps, always best told
// from the row above; no search over the five filters. The buffers stay
// from one picture to the next, so a run of pictures touches the same pages.
struct PngEncoder::Work {
  uint32_t width = 0, height = 0;
  bool palette_image = false;
  int bit_depth = 8;
  int colours = 0;
  std::array<uint32_t, 256> palette{};
  size_t stride = 0;                   // bytes of a row, without its filter byte
  Scratch filtered;                    // height rows of 1 + stride bytes
  std::vector<uint8_t> zero;           // 1 for a row sent as zeros (the row above again)
  std::vector<uint8_t> same;           // 1 for a row of pixels that repeats the row above
  Scratch entries;                     // a direct-colour frame's entries, a byte a pixel
  const uint8_t* last_sent = nullptr;  // the latest row sent as it is
  uint32_t adler = 1;                  // of the filtered rows so far
  std::string idat;
  RowDeflater deflater;

  void start(uint32_t w, uint32_t h, int depth, bool palette) {
    width = w;
    height = h;
    palette_image = palette;
    bit_depth = depth;
    stride = palette ? (static_cast<size_t>(w) * static_cast<size_t>(depth) + 7) / 8 : static_cast<size_t>(w) * 3;
    filtered.take((stride + 1) * h);
    zero.assign(h, 0);
    last_sent = nullptr;
    adler = 1;
  }

  uint8_t* row_out(uint32_t y) { return filtered.data() + static_cast<size_t>(y) * (stride + 1); }

  // Row y as zeros behind the up filter: the row above again.
  void send_zero_row(uint32_t y) {
    uint8_t* out = row_out(y);
    out[0] = 2;
    std::memset(out + 1, 0, stride);
    zero[y] = 1;
    // The checksum of a filter byte 2 and `stride` zeros, without reading them.
    constexpr uint64_t kBase = 65521;
    uint64_t a = adler & 0xFFFF, b = adler >> 16;
    a = (a + 2) % kBase;
    b = (b + a + a * stride) % kBase;
    adler = static_cast<uint32_t>(b << 16 | a);
  }

  void send_row(uint32_t y, uint8_t filter) {
    uint8_t* out = row_out(y);
    out[0] = filter;
    adler = adler32_update(adler, out, stride + 1);
  }

  // Row y of entries, `fresh` when it may differ from the row above: packed
  // in place, and sent as zeros when it packs the same as the row above.
  void put_palette_row(uint32_t y, bool fresh, const uint8_t* in, const uint8_t* map) {
    if (y > 0 && !fresh) return send_zero_row(y);
    uint8_t* row = row_out(y) + 1;
    pack_row(in, width, bit_depth, map, row);
    if (last_sent && same_row(row, last_sent, stride)) return send_zero_row(y);
    last_sent = row;
    send_row(y, 0);
  }

  // An indexed frame: the entries of the indices shown, in the order of the
  // indices (the frame's palette may name one colour twice; an index past
  // it shows black).
  void indexed(const emu::Frame& f) {
    const size_t w = static_cast<size_t>(f.width);
    const uint8_t* index = f.index.data();
    std::array<bool, 256> used{};
    same.assign(static_cast<size_t>(f.height), 0);
    for (size_t y = 0; y < same.size(); ++y) {
      const uint8_t* row = index + y * w;
      if (y > 0 && same_row(row, row - w, w)) {
        same[y] = 1;
        continue;
      }
      for (size_t x = 0; x < w; ++x) used[row[x]] = true;
    }
    std::array<uint8_t, 256> entry_of{};
    ColourTable table;
    for (int i = 0; i < 256; ++i) {
      if (!used[i]) continue;
      const emu::Rgb c = static_cast<size_t>(i) < f.palette.size() ? f.palette[i] : emu::Rgb{};
      entry_of[i] = static_cast<uint8_t>(table.entry(key_of(c)));
    }
    take_palette(table);
    start(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height), depth_for(colours), true);
    for (uint32_t y = 0; y < height; ++y) put_palette_row(y, !same[y], index + y * w, entry_of.data());
  }

  // A direct-colour frame: a palette image of its colours in the order they
  // first show while there are at most 256; RGB past that. A stretch of a
  // row that repeats the row above, or the row above moved a pixel (the
  // ramps and diagonals of the direct-colour screens), copies its entries
  // from there; the rest are looked up a pixel at a time.
  void direct(const emu::Frame& f) {
    const size_t w = static_cast<size_t>(f.width), h = static_cast<size_t>(f.height);
    const size_t line = w * 3;
    const uint8_t* rgb = f.rgb.data();
    entries.take(w * h);
    same.assign(h, 0);
    ColourTable table;
    const uint8_t* e_above = nullptr;  // the entries of the latest row looked at
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = rgb + y * line;
      if (y > 0 && same_row(row, row - line, line)) {
        same[y] = 1;
        continue;
      }
      const uint8_t* above = y > 0 ? row - line : nullptr;
      uint8_t* e = entries.data() + y * w;
      uint32_t last = 0xFFFFFFFF;
      int last_entry = 0;
      for (size_t x = 0; x < w;) {
        const uint8_t* p = row + x * 3;
        const uint32_t c = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        if (c == last) {
          e[x++] = static_cast<uint8_t>(last_entry);
          continue;
        }
        if (above) {
          size_t copied = 0;
          for (int shift = 1; shift >= -1 && !copied; --shift) {
            if (shift < 0 && x == 0) break;
            const size_t from = x + static_cast<size_t>(shift);
            if (from >= w) continue;
            const size_t n = matching_bytes(p, above + from * 3, (w - std::max(x, from)) * 3) / 3;
            if (n >= 2) {
              std::memcpy(e + x, e_above + from, n);
              copied = n;
            }
          }
          if (copied) {
            x += copied;
            last = 0xFFFFFFFF;
            continue;
          }
        }
        last_entry = table.entry(c);
        if (last_entry < 0) return rgb_rows(f);
        last = c;
        e[x++] = static_cast<uint8_t>(last_entry);
      }
      e_above = e;
    }
    take_palette(table);
    start(static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth_for(colours), true);
    const uint8_t* e_row = entries.data();
    for (uint32_t y = 0; y < height; ++y) {
      if (!same[y]) e_row = entries.data() + static_cast<size_t>(y) * w;
      put_palette_row(y, !same[y], e_row, nullptr);
    }
  }

  void rgb_rows(const emu::Frame& f) {
    colours = 0;
    start(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height), 8, false);
    const uint8_t* rgb = f.rgb.data();
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* out = row_out(y) + 1;
      const uint8_t* row = rgb + static_cast<size_t>(y) * stride;
      if (y == 0) {
        std::memcpy(out, row, stride);
        send_row(y, 0);
        continue;
      }
      const uint8_t* above = row - stride;
      if (same_row(row, above, stride)) {
        send_zero_row(y);
        continue;
      }
      for (size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
      send_row(y, 2);
    }
  }

  void take_palette(const ColourTable& table) {
    colours = table.count();
    for (int i = 0; i < colours; ++i) palette[i] = table.colour(i);
  }
};

PngEncoder::PngEncoder() = default;
PngEncoder::~PngEncoder() = default;

std::string monitor_verdict(const emu::Frame& frame) {
  const emu::Monitor monitor = monitor_of(frame);
  if (frame.in_range) return monitor_label(monitor) + ": in range";
  const std::string why = refusal_reason(monitor, frame.timing);
  return monitor_label(monitor) + ": " + emu::out_of_range_notice(frame.timing) + (why.empty() ? "" : " (" + why + ")");
}

std::vector<std::pair<std::string, std::string>> text_chunks(const emu::Frame& frame) {
  const emu::MonitorTiming& t = frame.timing;
  char timing[160];
  std::snprintf(timing, sizeof timing, "%dx%d, %.2f kHz, %.2f Hz%s, %.3f MHz", frame.width, frame.height,
                t.horizontal_khz, t.vertical_hz, t.interlaced ? " interlaced" : "", t.pixel_clock_mhz);
  return {{"Mode", mode_name(frame.mode)}, {"Timing", timing}, {"Monitor", monitor_verdict(frame)}};
}

std::string PngEncoder::encode(const emu::Frame& frame) {
  if (!frame_has_picture(frame)) return {};
  // The buffers come with the first picture: an encoder that never writes
  // one costs nothing.
  if (!work_) work_ = std::make_unique<Work>();
  Work& image = *work_;
  if (frame.indexed)
    image.indexed(frame);
  else
    image.direct(frame);
  image.idat.clear();
  image.deflater.compress(image.filtered.data(), image.filtered.size(), image.stride + 1, image.palette_image ? 1 : 3,
                          image.adler, &image.idat);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out.reserve(image.idat.size() + 1024);
  std::string data;
  put32(data, image.width);
  put32(data, image.height);
  data += static_cast<char>(image.palette_image ? image.bit_depth : 8);
  data += static_cast<char>(image.palette_image ? 3 : 2);  // palette or RGB
  data.append(3, '\0');                                    // deflate, adaptive filters, no interlace
  chunk(out, "IHDR", data);
  if (image.palette_image) {
    data.clear();
    for (int i = 0; i < image.colours; ++i) {
      const uint32_t c = image.palette[i];
      data += static_cast<char>(c >> 16);
      data += static_cast<char>(c >> 8);
      data += static_cast<char>(c);
    }
    chunk(out, "PLTE", data);
  }
  // pHYs wants whole pixels per unit: the pixel aspect (height / width) is the
  // ratio x : y, so a tall pixel packs more pixels across a unit than down it.
  double aspect = frame.pixel_aspect;
  if (!std::isfinite(aspect) || aspect <= 0) aspect = 1.0;
  constexpr double kBase = 10000.0;
  data.clear();
  put32(data, static_cast<uint32_t>(std::lround(kBase * std::clamp(aspect, 0.01, 100.0))));
  put32(data, static_cast<uint32_t>(kBase));
  data += '\0';  // the unit is unknown: an aspect ratio only
  chunk(out, "pHYs", data);
  for (const auto& [key, text] : text_chunks(frame)) chunk(out, "tEXt", key + '\0' + text);
  chunk(out, "IDAT", image.idat);
  chunk(out, "IEND", {});
  return out;
}

std::string encode_png(const emu::Frame& frame) { return PngEncoder().encode(frame); }

}  // namespace host
