#include "host/png.h"

#include <png.h>

#include <algorithm>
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

// pHYs wants whole pixels per unit: the pixel aspect (height / width) is the
// ratio x : y, so a tall pixel packs more pixels across a unit than down it.
void set_aspect(png_structp png, png_infop info, double aspect) {
  if (!std::isfinite(aspect) || aspect <= 0) aspect = 1.0;
  constexpr double base = 10000.0;
  auto x = static_cast<png_uint_32>(std::lround(base * std::clamp(aspect, 0.01, 100.0)));
  auto y = static_cast<png_uint_32>(base);
  png_set_pHYs(png, info, x, y, PNG_RESOLUTION_UNKNOWN);
}

bool frame_has_picture(const emu::Frame& f) {
  if (f.width <= 0 || f.height <= 0) return false;
  size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  if (f.indexed) return f.index.size() >= pixels;
  return f.rgb.size() >= pixels * 3;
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
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  // Everything libpng may jump out of lives outside this frame or is plain data.
  std::vector<png_color> palette;
  std::vector<std::pair<std::string, std::string>> chunks = text_chunks(frame);
  std::vector<png_text> texts(chunks.size());
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_bytes, flush_nothing);
  const auto w = static_cast<png_uint_32>(frame.width);
  const auto h = static_cast<png_uint_32>(frame.height);
  const size_t stride = frame.indexed ? w : static_cast<size_t>(w) * 3;
  const uint8_t* pixels = frame.indexed ? frame.index.data() : frame.rgb.data();
  if (frame.indexed) {
    // The palette covers every index used, even one past the hardware palette.
    size_t entries = std::max<size_t>(frame.palette.size(), 1);
    const size_t count = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < count; ++i) entries = std::max<size_t>(entries, size_t{pixels[i]} + 1);
    entries = std::min<size_t>(entries, 256);
    palette.resize(entries);
    for (size_t i = 0; i < entries && i < frame.palette.size(); ++i)
      palette[i] = png_color{frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  } else {
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  set_aspect(png, info, frame.pixel_aspect);
  for (size_t i = 0; i < chunks.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = chunks[i].first.data();
    texts[i].text = chunks[i].second.data();
    texts[i].text_length = chunks[i].second.size();
  }
  png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace host
