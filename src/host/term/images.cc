#include "host/term/images.h"

#include <algorithm>
#include <optional>

#include "host/term/palette.h"

namespace host::term {
namespace {

void append_decimal(std::string& out, int n) { out += std::to_string(n); }

// One colour's run of sixel characters, coded with repeat counts.
void append_run(std::string& out, char c, int count) {
  if (count <= 0) return;
  if (count > 3) {
    out += '!';
    append_decimal(out, count);
    out += c;
  } else {
    out.append(static_cast<size_t>(count), c);
  }
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kitty_image(const std::string& png, uint32_t id, int cols, int rows) {
  constexpr size_t kChunk = 4096;
  std::string payload = base64_encode(png);
  std::string out;
  size_t pos = 0;
  bool first = true;
  do {
    size_t n = std::min(kChunk, payload.size() - pos);
    bool more = pos + n < payload.size();
    out += "\x1b_G";
    if (first) {
      out += "a=T,f=100,t=d,q=2,C=1,i=" + std::to_string(id) + ",p=1,c=" + std::to_string(cols) +
             ",r=" + std::to_string(rows) + ",";
      first = false;
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, pos, n);
    out += "\x1b\\";
    pos += n;
  } while (pos < payload.size());
  return out;
}

std::string kitty_delete(uint32_t id) { return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\"; }

std::string kitty_place(uint32_t id, uint32_t placement, const PixelRect& source, int cols, int rows) {
  return "\x1b_Ga=p,q=2,C=1,i=" + std::to_string(id) + ",p=" + std::to_string(placement) +
         ",x=" + std::to_string(source.x) + ",y=" + std::to_string(source.y) + ",w=" + std::to_string(source.width) +
         ",h=" + std::to_string(source.height) + ",c=" + std::to_string(cols) + ",r=" + std::to_string(rows) +
         "\x1b\\";
}

std::string kitty_unplace(uint32_t id, uint32_t placement) {
  return "\x1b_Ga=d,d=i,q=2,i=" + std::to_string(id) + ",p=" + std::to_string(placement) + "\x1b\\";
}

IndexedImage resample(const emu::Frame& frame, int width, int height) {
  return resample(frame, width, height, PixelRect{0, 0, width, height});
}

IndexedImage resample(const emu::Frame& frame, int width, int height, const PixelRect& part) {
  IndexedImage img;
  width = std::max(width, 1);
  height = std::max(height, 1);
  img.width = std::max(part.width, 1);
  img.height = std::max(part.height, 1);
  img.index.resize(static_cast<size_t>(img.width) * img.height);
  bool indexed = frame.indexed && frame.palette.size() <= 256 && !frame.palette.empty() &&
                 frame.index.size() >= static_cast<size_t>(frame.width) * frame.height;
  // A picture of more than 256 colours gets the palette that serves it
  // best, the same for every part of it.
  std::optional<PicturePalette> adaptive;
  const size_t pixels = static_cast<size_t>(std::max(frame.width, 0)) * std::max(frame.height, 0);
  if (indexed) {
    img.palette = frame.palette;
  } else if (frame.rgb.size() >= pixels * 3) {
    adaptive.emplace(frame.rgb.data(), pixels);
    img.palette = adaptive->colours();
  } else {
    img.palette.assign(1, emu::Rgb{});
  }
  if (frame.width <= 0 || frame.height <= 0) return img;
  // The source column of each column, worked out once.
  std::vector<int> source_x(static_cast<size_t>(img.width));
  for (int x = 0; x < img.width; ++x)
    source_x[x] = static_cast<int>(static_cast<int64_t>(std::clamp(part.x + x, 0, width - 1)) * frame.width / width);
  const bool rgb_whole = frame.rgb.size() >= pixels * 3;
  int last_sy = -1;
  for (int y = 0; y < img.height; ++y) {
    int sy = static_cast<int>(static_cast<int64_t>(std::clamp(part.y + y, 0, height - 1)) * frame.height / height);
    uint8_t* out = &img.index[static_cast<size_t>(y) * img.width];
    if (sy == last_sy) {  // the same source row again
      std::copy(out - img.width, out, out);
      continue;
    }
    last_sy = sy;
    const size_t row = static_cast<size_t>(sy) * frame.width;
    if (indexed) {
      for (int x = 0; x < img.width; ++x) out[x] = frame.index[row + source_x[x]];
    } else if (adaptive && rgb_whole) {
      uint32_t last = 0xFFFFFFFF;
      uint8_t last_index = 0;
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = &frame.rgb[(row + source_x[x]) * 3];
        const uint32_t c = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        if (c != last) {
          last = c;
          last_index = adaptive->index(p[0], p[1], p[2]);
        }
        out[x] = last_index;
      }
    } else {
      std::fill(out, out + img.width, 0);
    }
  }
  return img;
}

std::string sixel_image(const IndexedImage& image) {
  std::string out = "\x1bP0;1;0q\"1;1;";
  append_decimal(out, image.width);
  out += ';';
  append_decimal(out, image.height);
  const int colours = static_cast<int>(std::min<size_t>(image.palette.size(), 256));
  for (int i = 0; i < colours; ++i) {
    const emu::Rgb& c = image.palette[i];
    out += '#';
    append_decimal(out, i);
    out += ";2;";
    append_decimal(out, (c.r * 100 + 127) / 255);
    out += ';';
    append_decimal(out, (c.g * 100 + 127) / 255);
    out += ';';
    append_decimal(out, (c.b * 100 + 127) / 255);
  }
  // Each band in one pass over its pixels: the six bits of every column
  // for each colour it uses, then the colours in order, each as runs of
  // sixels up to its last column.
  const size_t width = static_cast<size_t>(std::max(image.width, 0));
  std::vector<uint8_t> bits(width * static_cast<size_t>(std::max(colours, 1)));
  std::vector<int> first(256), last(256);
  for (int top = 0; top < image.height; top += 6) {
    const int band = std::min(6, image.height - top);
    bool used[256] = {};
    for (int r = 0; r < band; ++r) {
      const uint8_t* row = &image.index[static_cast<size_t>(top + r) * width];
      const uint8_t bit = static_cast<uint8_t>(1 << r);
      for (size_t x = 0; x < width; ++x) {
        const uint8_t colour = row[x];
        if (colour >= colours) continue;
        if (!used[colour]) {
          used[colour] = true;
          first[colour] = static_cast<int>(x);
          last[colour] = static_cast<int>(x);
        }
        first[colour] = std::min(first[colour], static_cast<int>(x));
        last[colour] = std::max(last[colour], static_cast<int>(x));
        bits[colour * width + x] |= bit;
      }
    }
    bool first_colour = true;
    for (int colour = 0; colour < colours; ++colour) {
      if (!used[colour]) continue;
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#';
      append_decimal(out, colour);
      uint8_t* b = &bits[static_cast<size_t>(colour) * width];
      // Empty sixels before the first column are one run; those after the
      // last are left out.
      append_run(out, '?', first[colour]);
      const int end_x = last[colour] + 1;
      for (int x = first[colour]; x < end_x;) {
        int end = x + 1;
        while (end < end_x && b[end] == b[x]) ++end;
        append_run(out, static_cast<char>('?' + b[x]), end - x);
        x = end;
      }
      std::fill(b + first[colour], b + end_x, 0);
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace host::term
