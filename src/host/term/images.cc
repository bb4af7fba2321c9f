#include "host/term/images.h"

#include <algorithm>
#include <optional>

#include "host/term/palette.h"

namespace host::term {
namespace {

void append_decimal(std::string& out, int n) {
  char digits[12];
  int len = 0;
  unsigned v = static_cast<unsigned>(n);
  do {
    digits[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (n < 0) digits[len++] = '-';
  while (len) out += digits[--len];
}

// One colour's run of sixel characters, coded with repeat counts.
void append_run(std::string& out, char c, int count) {
  if (count <= 0) return;
  // A repeat takes at least three bytes, as in !3?, so runs of up to three are no longer when
  // written out.
  if (count > 3) {
    out += '!';
    append_decimal(out, count);
    out += c;
  } else {
    out.append(static_cast<size_t>(count), c);
  }
}

// The bands of six rows of a sixel image, written two ways: a colour at a
// time, each as a pass over the band up to its last column (few colours in
// long runs), or a column at a time, each pass taking one of the colours
// left in every column, the one it took in the column before where it can
// (many colours in thin stripes, where a colour at a time spends its bytes
// skipping to the colour's next stretch).
class SixelBands {
 public:
  SixelBands(const IndexedImage& image, int colours)
      : image_(image),
        colours_(colours),
        width_(static_cast<size_t>(std::max(image.width, 0))),
        bits_(width_ * static_cast<size_t>(std::max(colours, 1))),
        first_(256),
        last_(256),
        count_(width_),
        entry_colour_(width_ * 6),
        entry_bits_(width_ * 6) {}

  // Reads the band of rows from `top`.
  void gather(int top) {
    const int band = std::min(6, image_.height - top);
    std::fill(std::begin(used_), std::end(used_), false);
    std::fill(count_.begin(), count_.end(), 0);
    entries_ = 0;
    for (int r = 0; r < band; ++r) {
      const uint8_t* row = &image_.index[static_cast<size_t>(top + r) * width_];
      const uint8_t bit = static_cast<uint8_t>(1 << r);
      for (size_t x = 0; x < width_; ++x) {
        const uint8_t colour = row[x];
        if (colour >= colours_) continue;
        if (!used_[colour]) {
          used_[colour] = true;
          first_[colour] = last_[colour] = static_cast<int>(x);
        }
        first_[colour] = std::min(first_[colour], static_cast<int>(x));
        last_[colour] = std::max(last_[colour], static_cast<int>(x));
        bits_[colour * width_ + x] |= bit;
        // The column's entry of this colour.
        uint8_t* colour_at = &entry_colour_[x * 6];
        int k = 0;
        while (k < count_[x] && colour_at[k] != colour) ++k;
        if (k == count_[x]) {
          colour_at[k] = colour;
          entry_bits_[x * 6 + k] = 0;
          ++count_[x];
          ++entries_;
        }
        entry_bits_[x * 6 + k] |= bit;
      }
    }
  }

  // Takes the bits by colour.
  const std::string& by_colour() {
    std::string& out = by_colour_;
    out.clear();
    bool first_colour = true;
    for (int colour = 0; colour < colours_; ++colour) {
      if (!used_[colour]) continue;
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#';
      append_decimal(out, colour);
      uint8_t* b = &bits_[static_cast<size_t>(colour) * width_];
      // Empty sixels before the first column are one run; those after the
      // last are left out.
      append_run(out, '?', first_[colour]);
      const int end_x = last_[colour] + 1;
      for (int x = first_[colour]; x < end_x;) {
        int end = x + 1;
        while (end < end_x && b[end] == b[x]) ++end;
        append_run(out, static_cast<char>('?' + b[x]), end - x);
        x = end;
      }
      std::fill(b + first_[colour], b + end_x, 0);
    }
    return out;
  }

  // The columns the colours of the band span, added up.
  size_t colour_spans() const {
    size_t n = 0;
    for (int c = 0; c < colours_; ++c)
      if (used_[c]) n += static_cast<size_t>(last_[c] - first_[c] + 1);
    return n;
  }

  // Forgets the band's bits by colour without writing them.
  void clear_colours() {
    for (int c = 0; c < colours_; ++c)
      if (used_[c]) std::fill(&bits_[c * width_ + first_[c]], &bits_[c * width_ + last_[c]] + 1, 0);
  }

  // Takes the entries by column (by_colour keeps them, and its bits).
  const std::string& by_column() {
    std::string& out = by_column_;
    out.clear();
    int selected = -1;  // the colour register the band selected last
    size_t left = entries_;
    for (bool first_pass = true; left > 0; first_pass = false) {
      if (!first_pass) out += '$';
      int before = -1;  // the colour this pass took in the column before
      int run_colour = -1, run_length = 0, empty = 0;
      uint8_t run_bits = 0;
      for (size_t x = 0; x < width_; ++x) {
        const int n = count_[x];
        if (n == 0) {
          append_run(out, static_cast<char>('?' + run_bits), run_length);
          run_length = 0;
          ++empty;
          before = -1;
          continue;
        }
        uint8_t* colour_at = &entry_colour_[x * 6];
        uint8_t* bits_at = &entry_bits_[x * 6];
        // The colour of the column before, else the one of the topmost row.
        int k = 0;
        while (k < n && colour_at[k] != before) ++k;
        if (k == n) {
          k = 0;
          for (int i = 1; i < n; ++i)
            if ((bits_at[i] & -bits_at[i]) < (bits_at[k] & -bits_at[k])) k = i;
        }
        const int colour = colour_at[k];
        const uint8_t bits = bits_at[k];
        colour_at[k] = colour_at[n - 1];
        bits_at[k] = bits_at[n - 1];
        --count_[x];
        --left;
        before = colour;
        if (run_length > 0 && colour == run_colour && bits == run_bits) {
          ++run_length;
          continue;
        }
        append_run(out, static_cast<char>('?' + run_bits), run_length);
        append_run(out, '?', empty);
        empty = 0;
        if (colour != selected) {
          out += '#';
          append_decimal(out, colour);
          selected = colour;
        }
        run_colour = colour;
        run_bits = bits;
        run_length = 1;
      }
      append_run(out, static_cast<char>('?' + run_bits), run_length);  // empty sixels after it are left out
    }
    return out;
  }

 private:
  const IndexedImage& image_;
  int colours_;
  size_t width_;
  std::vector<uint8_t> bits_;  // by colour: the bits of every column
  std::vector<int> first_, last_;
  bool used_[256] = {};
  std::vector<int> count_;             // by column: its entries
  std::vector<uint8_t> entry_colour_;  // six entries a column: a colour
  std::vector<uint8_t> entry_bits_;    // and the rows it takes there
  size_t entries_ = 0;
  std::string by_colour_, by_column_;
};

}  // namespace

std::string base64_encode(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact length, padding included: 4 bytes give (4 + 2) / 3 * 4 = 8 digits.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Through uint8_t, or bytes from 80h up would be sign-extended and spoil the digits before
    // them.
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
    // Two bytes left make three digits and one =, one byte makes two digits and two =: "fo"
    // becomes Zm8=, "f" becomes Zg==.
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kitty_image(const std::string& png, uint32_t id, int cols, int rows) {
  // A multiple of 4, so a chunk never splits a group of four base64 digits.
  constexpr size_t kChunk = 4096;
  std::string payload = base64_encode(png);
  std::string out;
  size_t pos = 0;
  bool first = true;
  // Runs at least once: an empty PNG still yields one complete command, with m=0.
  do {
    size_t n = std::min(kChunk, payload.size() - pos);
    bool more = pos + n < payload.size();
    out += "\x1b_G";
    if (first) {
      // Only the first chunk describes the image; the later ones carry just m. q=2 keeps the
      // terminal from answering, as replies would arrive among the keyboard input.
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
         ",h=" + std::to_string(source.height) + ",c=" + std::to_string(cols) + ",r=" + std::to_string(rows) + "\x1b\\";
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
  out.reserve(static_cast<size_t>(std::max(image.width, 0)) * static_cast<size_t>(std::max(image.height, 0)) / 4);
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
  SixelBands bands(image, colours);
  for (int top = 0; top < image.height; top += 6) {
    bands.gather(top);
    // Whichever way the band takes fewer bytes. A colour at a time passes
    // over each colour's columns from its first to its last: where those
    // add up to many widths (the stripes of a ramp), it is not tried.
    const std::string& by_column = bands.by_column();
    if (bands.colour_spans() <= 8 * static_cast<size_t>(image.width)) {
      const std::string& by_colour = bands.by_colour();
      out += by_column.size() < by_colour.size() ? by_column : by_colour;
    } else {
      out += by_column;
      bands.clear_colours();
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace host::term
