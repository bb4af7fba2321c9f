#include "host/outputs/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "emu/monitor.h"
#include "host/core/monitor_text.h"

namespace host {


namespace {

struct Colour {
  uint8_t red, green, blue;
};

bool frame_has_picture(const emu::Frame& f) {
  if (f.width <= 0 || f.height <= 0) return false;
  size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  if (f.indexed) return f.index.size() >= pixels;
  return f.rgb.size() >= pixels * 3;
}

// The picture as the file holds it: rows of packed palette indices (1, 2, 4
// or 8 bits) with the colours they stand for, or rows of RGB.
struct Image {
  uint32_t width = 0, height = 0;
  int bit_depth = 8;
  bool palette_image = false;
  std::vector<Colour> palette;
  std::vector<uint8_t> rows;  // height rows of stride bytes
  size_t stride = 0;
  const uint8_t* rgb = nullptr;  // the rows of an RGB image: the frame's own
};

uint32_t key_of(emu::Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// Palette entries for up to 256 colours, in order of first appearance; a
// small open-addressing table from colour to entry.
class ColourTable {
 public:
  // The entry of `colour`, or -1 once more than 256 colours have come.
  int entry(uint32_t colour) {
    size_t at = (colour * 0x9E3779B1u) >> 23;  // 512 slots
    for (;;) {
      Slot& s = slots_[at];
      if (s.used && s.colour == colour) return s.entry;
      if (!s.used) {
        if (colours_.size() == 256) return -1;
        s = Slot{true, static_cast<uint8_t>(colours_.size()), colour};
        colours_.push_back(colour);
        return s.entry;
      }
      at = (at + 1) & 511;
    }
  }
  const std::vector<uint32_t>& colours() const { return colours_; }

 private:
  struct Slot {
    bool used = false;
    uint8_t entry = 0;
    uint32_t colour = 0;
  };
  std::array<Slot, 512> slots_{};
  std::vector<uint32_t> colours_;
};

int depth_for(size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// Packs one entry a pixel into rows of `depth` bits, the leftmost pixel in
// the highest bits of a byte.
void pack(Image* img, const std::vector<uint8_t>& entries) {
  const int depth = img->bit_depth;
  img->stride = (static_cast<size_t>(img->width) * depth + 7) / 8;
  img->rows.assign(img->stride * img->height, 0);
  const int per_byte = 8 / depth;
  for (uint32_t y = 0; y < img->height; ++y) {
    const uint8_t* in = entries.data() + static_cast<size_t>(y) * img->width;
    uint8_t* out = img->rows.data() + y * img->stride;
    if (depth == 8) {
      std::copy(in, in + img->width, out);
      continue;
    }
    for (uint32_t x = 0; x < img->width; ++x) {
      const int shift = 8 - depth * (static_cast<int>(x % per_byte) + 1);
      out[x / per_byte] |= static_cast<uint8_t>(in[x] << shift);
    }
  }
}

void finish_palette(Image* img, const std::vector<uint32_t>& colours, const std::vector<uint8_t>& entries) {
  img->palette_image = true;
  for (uint32_t c : colours)
    img->palette.push_back(Colour{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c)});
  img->bit_depth = depth_for(colours.size());
  pack(img, entries);
}

// A palette image of the colours the frame uses whenever there are at most
// 256 of them (an index past the hardware palette shows black); RGB else.
Image image_of(const emu::Frame& f) {
  Image img;
  img.width = static_cast<uint32_t>(f.width);
  img.height = static_cast<uint32_t>(f.height);
  const size_t count = static_cast<size_t>(img.width) * img.height;
  std::vector<uint8_t> entries(count);
  if (f.indexed) {
    // Indices first: the frame's palette may name one colour twice.
    std::array<bool, 256> used{};
    for (size_t i = 0; i < count; ++i) used[f.index[i]] = true;
    std::array<uint8_t, 256> entry_of{};
    ColourTable table;
    for (int i = 0; i < 256; ++i) {
      if (!used[i]) continue;
      const emu::Rgb c = static_cast<size_t>(i) < f.palette.size() ? f.palette[i] : emu::Rgb{};
      entry_of[i] = static_cast<uint8_t>(table.entry(key_of(c)));
    }
    for (size_t i = 0; i < count; ++i) entries[i] = entry_of[f.index[i]];
    finish_palette(&img, table.colours(), entries);
    return img;
  }
  ColourTable table;
  const uint8_t* p = f.rgb.data();
  uint32_t last = 0xFFFFFFFF;
  int last_entry = 0;
  for (size_t i = 0; i < count; ++i, p += 3) {
    const uint32_t c = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    if (c != last) {
      last_entry = table.entry(c);
      last = c;
      if (last_entry < 0) {
        img.rgb = f.rgb.data();
        img.stride = static_cast<size_t>(img.width) * 3;
        return img;
      }
    }
    entries[i] = static_cast<uint8_t>(last_entry);
  }
  finish_palette(&img, table.colours(), entries);
  return img;
}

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

// The rows behind their filter bytes. A palette row that repeats the one
// above is sent as its difference from it (all zeros) and any other as it
// is: the screens are bars, blocks and text, and the difference of two
// unlike rows of indices only hides their own repeats. RGB rows are smooth
// ramps, always best told from the row above; no search over the five
// filters.
std::vector<uint8_t> filtered_rows(const Image& img) {
  const uint8_t* rows = img.palette_image ? img.rows.data() : img.rgb;
  const size_t stride = img.stride;
  std::vector<uint8_t> out((stride + 1) * img.height);
  uint8_t* o = out.data();
  for (uint32_t y = 0; y < img.height; ++y) {
    const uint8_t* row = rows + y * stride;
    const uint8_t* above = y > 0 ? row - stride : nullptr;
    const bool up = above && (!img.palette_image || std::equal(row, row + stride, above));
    *o++ = up ? 2 : 0;
    if (!up) {
      o = std::copy(row, row + stride, o);
      continue;
    }
    for (size_t i = 0; i < stride; ++i) *o++ = static_cast<uint8_t>(row[i] - above[i]);
  }
  return out;
}

// The filtered rows through zlib at its highest level: rows repeat a whole
// screen width apart, and only its long match search finds them.
bool deflate_rows(const std::vector<uint8_t>& raw, std::string* out) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out->resize(deflateBound(&z, raw.size()));
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(out->size());
  const int result = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace

std::string monitor_verdict(const emu::Frame& frame) {
  const emu::Monitor monitor = monitor_of(frame);
  if (frame.in_range) return monitor_label(monitor) + ": in range";
  const std::string why = refusal_reason(monitor, frame.timing);
  return monitor_label(monitor) + ": " + emu::out_of_range_notice(frame.timing) + (why.empty() ? "" : " (" + why + ")");
}

std::vector<std::pair<std::string, std::string>> text_chunks(const emu::Frame& frame) {
  const emu::MonitorTiming& t = frame.timing;
  char timing[160];
  std::snprintf(timing, sizeof timing, "%dx%d, %.2f kHz, %.2f Hz%s, %.3f MHz", frame.width,
                frame.height, t.horizontal_khz, t.vertical_hz, t.interlaced ? " interlaced" : "",
                t.pixel_clock_mhz);
  return {{"Mode", mode_name(frame.mode)},
          {"Timing", timing},
          {"Monitor", monitor_verdict(frame)}};
}

std::string encode_png(const emu::Frame& frame) {
  if (!frame_has_picture(frame)) return {};
  const Image image = image_of(frame);
  std::string idat;
  if (!deflate_rows(filtered_rows(image), &idat)) return {};
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string data;
  put32(data, image.width);
  put32(data, image.height);
  data += static_cast<char>(image.palette_image ? image.bit_depth : 8);
  data += static_cast<char>(image.palette_image ? 3 : 2);  // palette or RGB
  data.append(3, '\0');                                   // deflate, adaptive filters, no interlace
  chunk(out, "IHDR", data);
  if (image.palette_image) {
    data.clear();
    for (const Colour& c : image.palette) {
      data += static_cast<char>(c.red);
      data += static_cast<char>(c.green);
      data += static_cast<char>(c.blue);
    }
    chunk(out, "PLTE", data);
  }
  // pHYs wants whole pixels per unit: the pixel aspect (height / width) is the
  // ratio x : y, so a tall pixel packs more pixels across a unit than down it.
  double aspect = frame.pixel_aspect;
  if (!std::isfinite(aspect) || aspect <= 0) aspect = 1.0;
  constexpr double base = 10000.0;
  data.clear();
  put32(data, static_cast<uint32_t>(std::lround(base * std::clamp(aspect, 0.01, 100.0))));
  put32(data, static_cast<uint32_t>(base));
  data += '\0';  // the unit is unknown: an aspect ratio only
  chunk(out, "pHYs", data);
  for (const auto& [key, text] : text_chunks(frame)) chunk(out, "tEXt", key + '\0' + text);
  chunk(out, "IDAT", idat);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace host
