#include "host/png.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "emu/monitor.h"

namespace host {

std::string mode_name(uint16_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02Xh", mode);
  return buf;
}

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

bool frame_has_picture(const emu::Frame& f) {
  if (f.width <= 0 || f.height <= 0) return false;
  size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  if (f.indexed) return f.index.size() >= pixels;
  return f.rgb.size() >= pixels * 3;
}

// The picture as the file holds it: rows of packed palette indices (1, 2, 4
// or 8 bits) with the colours they stand for, or rows of RGB.
struct Image {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 8;
  bool palette_image = false;
  std::vector<png_color> palette;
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
  for (png_uint_32 y = 0; y < img->height; ++y) {
    const uint8_t* in = entries.data() + static_cast<size_t>(y) * img->width;
    uint8_t* out = img->rows.data() + y * img->stride;
    if (depth == 8) {
      std::copy(in, in + img->width, out);
      continue;
    }
    for (png_uint_32 x = 0; x < img->width; ++x) {
      const int shift = 8 - depth * (static_cast<int>(x % per_byte) + 1);
      out[x / per_byte] |= static_cast<uint8_t>(in[x] << shift);
    }
  }
}

void finish_palette(Image* img, const std::vector<uint32_t>& colours, const std::vector<uint8_t>& entries) {
  img->palette_image = true;
  for (uint32_t c : colours)
    img->palette.push_back(png_color{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c)});
  img->bit_depth = depth_for(colours.size());
  pack(img, entries);
}

// A palette image of the colours the frame uses whenever there are at most
// 256 of them (an index past the hardware palette shows black); RGB else.
Image image_of(const emu::Frame& f) {
  Image img;
  img.width = static_cast<png_uint_32>(f.width);
  img.height = static_cast<png_uint_32>(f.height);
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

// Everything the writer needs, made before libpng may jump: the function
// that calls setjmp holds no object a longjmp could leave half-made.
struct Job {
  const Image* image;
  png_text* texts;
  int text_count;
  png_uint_32 aspect_x, aspect_y;
  std::string* out;
};

bool write_image(png_structp png, png_infop info, const Job& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  const Image& img = *job.image;
  png_set_write_fn(png, job.out, append_bytes, flush_nothing);
  if (img.palette_image) {
    png_set_IHDR(png, info, img.width, img.height, img.bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, const_cast<png_colorp>(img.palette.data()), static_cast<int>(img.palette.size()));
    // Palette rows repeat exactly: filtering them only hides the repeats.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  } else {
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pictures with that many colours are smooth ramps, row on row alike:
    // the row above predicts a row best, without a search of all five filters.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  }
  png_set_pHYs(png, info, job.aspect_x, job.aspect_y, PNG_RESOLUTION_UNKNOWN);
  png_set_text(png, info, job.texts, job.text_count);
  png_write_info(png, info);
  const uint8_t* rows = img.palette_image ? img.rows.data() : img.rgb;
  for (png_uint_32 y = 0; y < img.height; ++y) png_write_row(png, const_cast<png_bytep>(rows + y * img.stride));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> text_chunks(const emu::Frame& frame) {
  const emu::MonitorTiming& t = frame.timing;
  char timing[160];
  std::snprintf(timing, sizeof timing, "%dx%d, %.2f kHz, %.2f Hz%s, %.3f MHz", frame.width,
                frame.height, t.horizontal_khz, t.vertical_hz, t.interlaced ? " interlaced" : "",
                t.pixel_clock_mhz);
  return {{"Mode", mode_name(frame.mode)},
          {"Timing", timing},
          {"Monitor", std::string(frame.monitor) + ": " +
                          (frame.in_range ? "in range" : emu::out_of_range_notice(t))}};
}

std::string encode_png(const emu::Frame& frame) {
  if (!frame_has_picture(frame)) return {};
  const Image image = image_of(frame);
  std::vector<std::pair<std::string, std::string>> chunks = text_chunks(frame);
  std::vector<png_text> texts(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = chunks[i].first.data();
    texts[i].text = chunks[i].second.data();
    texts[i].text_length = chunks[i].second.size();
  }
  // pHYs wants whole pixels per unit: the pixel aspect (height / width) is the
  // ratio x : y, so a tall pixel packs more pixels across a unit than down it.
  double aspect = frame.pixel_aspect;
  if (!std::isfinite(aspect) || aspect <= 0) aspect = 1.0;
  constexpr double base = 10000.0;
  std::string out;
  const Job job{&image, texts.data(), static_cast<int>(texts.size()),
                static_cast<png_uint_32>(std::lround(base * std::clamp(aspect, 0.01, 100.0))),
                static_cast<png_uint_32>(base), &out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  const bool ok = write_image(png, info, job);
  png_destroy_write_struct(&png, &info);
  if (!ok) return {};
  return out;
}

}  // namespace host
