/*
 * Checks the picture encoders by decoding their output here and comparing it with what went in.
 * Small readers for base64, PNG and sixel stand on the receiving side, so a test follows pixels
 * from a made-up frame through the encoder and back. The kitty path goes frame, PNG, chunked
 * commands, joined payload, PNG, RGB rows. The sixel path goes frame, resample, sixel text,
 * palette indices, and the resampling tests stop at the indexed picture.
 */
#include "host/term/images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <map>
#include <string>

#include "host/outputs/png.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

// Collects six bits a digit in `v` and emits a byte once eight are there. For "Zg==", Z is 25 and
// g is 32, so v is 1632 with 12 bits; shifted right by 4 that gives 102, 'f', and the four bits
// left over are dropped. Old bits running off the top of `v` do no harm, as only the low ones are
// read. Decoding ends at the first '='.
std::string base64_decode(const std::string& s) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : s) {
    if (c == '=') break;
    size_t d = kDigits.find(c);
    if (d == std::string::npos) continue;
    v = v << 6 | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

// PNG bytes back into RGB rows.
bool decode_png(const std::string& png, int* w, int* h, std::vector<uint8_t>* rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return false;
  // The format must be set before the size is asked for: PNG_IMAGE_SIZE computes from it, here
  // three bytes a pixel. The row stride of 0 below means rows packed without gaps, the layout that
  // is compared with a frame's `rgb`.
  img.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr)) return false;
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return true;
}

// The factors keep each channel within a byte (at most 180, 190 and 120), and red with green tells
// every pixel apart: 176 colours, few enough for one palette. Eleven rows make one full sixel band
// and one of five rows.
emu::Frame small_frame() {
  return picture_frame(0x13, 16, 11, [](int x, int y) {
    return emu::Rgb{static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 19), static_cast<uint8_t>((x ^ y) * 8)};
  });
}

TEST(Base64, AllTailLengths) {
  struct {
    std::string in, out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << "\"" << c.in << "\"";
}

TEST(KittyImage, ChunksCarryTheHeaderSizeAndThePngThatDecodesToTheFrame) {
  emu::Frame f = small_frame();
  // Noise makes a PNG big enough for several chunks.
  f = picture_frame(0x101, 200, 150, [](int x, int y) {
    uint32_t v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
    return emu::Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
  });
  std::string png = encode_png(f);
  ASSERT_FALSE(png.empty());
  std::string cmds = kitty_image(png, 7, 64, 24);
  std::vector<std::string> chunks;
  // Each command runs from ESC _ G to ESC \. The 3 skips the opening, and `end + 2` moves past the
  // terminator to look for the next one.
  for (size_t p = 0; (p = cmds.find("\x1b_G", p)) != std::string::npos;) {
    size_t end = cmds.find("\x1b\\", p);
    ASSERT_NE(end, std::string::npos);
    chunks.push_back(cmds.substr(p + 3, end - p - 3));
    p = end + 2;
  }
  ASSERT_GE(chunks.size(), 2u);
  std::string payload;
  for (size_t i = 0; i < chunks.size(); ++i) {
    size_t semi = chunks[i].find(';');
    std::string keys = chunks[i].substr(0, semi), data = chunks[i].substr(semi + 1);
    EXPECT_LE(data.size(), 4096u);
    if (i == 0) {
      for (const char* want : {"a=T", "f=100", "i=7", "c=64", "r=24", "C=1", "q=2"})
        EXPECT_NE(keys.find(want), std::string::npos) << want << " in " << keys;
    }
    // Only the last chunk may say m=0; every earlier one announces more with m=1.
    EXPECT_NE(keys.find(i + 1 < chunks.size() ? "m=1" : "m=0"), std::string::npos) << "chunk " << i;
    payload += data;
  }
  // The decoder stops at the first '=', so a chunk padded in the middle of the payload would cut
  // the result short and fail the comparison.
  std::string back = base64_decode(payload);
  EXPECT_EQ(back, png);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(decode_png(back, &w, &h, &rgb));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(rgb, f.rgb);
}

// Reads a sixel image back into palette indices.
struct DecodedSixel {
  int width = 0, height = 0;
  std::map<int, emu::Rgb> palette;
  std::vector<int> index;
  bool ok = false;
};

DecodedSixel decode_sixel(const std::string& s) {
  DecodedSixel d;
  // The prefix is tested first, so the `substr` is reached only with a string of at least 13
  // characters and its start cannot underflow. Those 13 characters are also where `i` starts, at
  // the width.
  if (s.rfind("\x1bP0;1;0q\"1;1;", 0) != 0 || s.substr(s.size() - 2) != "\x1b\\") return d;
  size_t i = 13;
  // Leaves `i` on the first character that is no digit; the callers step over the separator
  // themselves. Without digits it gives 0.
  auto number = [&]() {
    int n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = n * 10 + (s[i++] - '0');
    return n;
  };
  d.width = number();
  ++i;
  d.height = number();
  // -1 marks a pixel no sixel has painted, which can never equal a palette index, so gaps show up
  // in the comparisons.
  d.index.assign(static_cast<size_t>(d.width) * d.height, -1);
  int colour = 0, x = 0, top = 0;
  while (i < s.size() - 2) {
    char c = s[i++];
    if (c == '#') {
      colour = number();
      // A number followed by ';' defines that colour in percent as well as selecting it; a bare
      // number only selects it.
      if (s[i] == ';') {
        ++i;
        number();  // 2: RGB
        ++i;
        int r = number();
        ++i;
        int g = number();
        ++i;
        int b = number();
        d.palette[colour] = emu::Rgb{static_cast<uint8_t>(r * 255 / 100), static_cast<uint8_t>(g * 255 / 100),
                                     static_cast<uint8_t>(b * 255 / 100)};
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so another colour can fill in its pixels there;
      // '-' goes on to the next six rows.
      x = 0;
    } else if (c == '-') {
      x = 0;
      top += 6;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      // A data character less '?' holds six rows, lowest bit on top. "!70~" thus paints 70 columns
      // with all six bits set (126 - 63 = 63). A '?' paints nothing but still moves `x` on.
      int repeat = 1;
      if (c == '!') {
        repeat = number();
        c = s[i++];
      }
      for (int k = 0; k < repeat; ++k, ++x)
        for (int bit = 0; bit < 6; ++bit)
          if (((c - '?') >> bit) & 1) {
            // Set bits outside the picture leave `ok` false. With height 11 the second band starts
            // at row 6, so its bit 5 would be row 11 and must stay clear.
            if (x >= d.width || top + bit >= d.height) return d;
            d.index[static_cast<size_t>(top + bit) * d.width + x] = colour;
          }
    } else {
      return d;
    }
  }
  d.ok = true;
  return d;
}

TEST(SixelImage, DecodesBackToEveryPixelOfTheFrame) {
  emu::Frame f = small_frame();
  // An indexed frame keeps its own palette.
  f.indexed = true;
  f.palette.clear();
  f.index.clear();
  std::map<uint32_t, int> seen;
  for (size_t p = 0; p < f.rgb.size(); p += 3) {
    uint32_t key = f.rgb[p] << 16 | f.rgb[p + 1] << 8 | f.rgb[p + 2];
    // A new colour gets the count of colours seen before it, which is its position in the palette;
    // a repeated one keeps its first number.
    auto [it, fresh] = seen.emplace(key, static_cast<int>(seen.size()));
    if (fresh) f.palette.push_back(emu::Rgb{f.rgb[p], f.rgb[p + 1], f.rgb[p + 2]});
    f.index.push_back(static_cast<uint8_t>(it->second));
  }
  ASSERT_LE(f.palette.size(), 256u);
  IndexedImage img = resample(f, f.width, f.height);
  ASSERT_EQ(img.index, f.index);
  DecodedSixel d = decode_sixel(sixel_image(img));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 16);
  EXPECT_EQ(d.height, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 16; ++x) {
      int got = d.index[static_cast<size_t>(y) * 16 + x];
      ASSERT_EQ(got, f.index[static_cast<size_t>(y) * 16 + x]) << "pixel " << x << "," << y;
      emu::Rgb want = f.palette[got], c = d.palette[got];
      // Sixel colours are whole percents, about 2.55 levels apart: 47 comes back as 119 and 48 as
      // 122. Exact equality cannot be asked for here.
      EXPECT_LE(std::abs(want.r - c.r), 3) << "colour " << got;
      EXPECT_LE(std::abs(want.g - c.g), 3) << "colour " << got;
      EXPECT_LE(std::abs(want.b - c.b), 3) << "colour " << got;
    }
}

// Direct-colour pictures of 1, 2, 256 and 257 colours, in long runs and
// single pixels, over a last band of fewer than six rows: up to 256 every
// pixel decodes to its own colour; past that to one close to it.
TEST(SixelImage, PalettesOfOneTwo256And257ColoursDecodeBack) {
  struct Case {
    int colours;
    int run;  // pixels of a colour in a row
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{2, 70}, Case{256, 1}, Case{256, 5}, Case{257, 1}, Case{257, 9}}) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours in runs of " + std::to_string(c.run));
    // Red alone separates the first 256 shades. Colour 256 is (255, 120, 44), next to shade 255 at
    // (255, 127, 40): they differ by 7 + 4 = 11, within the 12 allowed below when colours have to
    // share an entry.
    auto colour_of = [&](int i) {
      i %= c.colours;
      // 256 shades of red, then one more colour beside the last.
      return i < 256 ? emu::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 40} : emu::Rgb{255, 120, 44};
    };
    // Thirteen rows are two full bands and a single row. Runs are counted across row ends, so a
    // run of 9 can carry on into the next row.
    const int width = 140, height = 13;
    emu::Frame f =
        picture_frame(0x117, width, height, [&](int x, int y) { return colour_of((x + y * width) / c.run); });
    const IndexedImage img = resample(f, width, height);
    ASSERT_LE(img.palette.size(), 256u);
    const DecodedSixel d = decode_sixel(sixel_image(img));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    for (int i = 0; i < width * height; ++i) {
      const int index = d.index[static_cast<size_t>(i)];
      ASSERT_EQ(index, img.index[static_cast<size_t>(i)]) << "pixel " << i;
      // Compared through the palette that went into the encoder, not the decoded one, so percent
      // rounding plays no part and up to 256 colours can match exactly.
      const emu::Rgb want{f.rgb[i * 3], f.rgb[i * 3 + 1], f.rgb[i * 3 + 2]}, got = img.palette[index];
      if (c.colours <= 256) {
        ASSERT_EQ(got, want) << "pixel " << i;
      } else {
        ASSERT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 12) << "pixel " << i;
      }
    }
  }
}

TEST(SixelImage, ResamplingDoublesPixelsAndReducesDirectColour) {
  emu::Frame f = picture_frame(0x112, 4, 2, [](int x, int) {
    return x < 2 ? emu::Rgb{255, 0, 0} : emu::Rgb{0, 0, 255};
  });
  IndexedImage img = resample(f, 8, 4);
  ASSERT_EQ(img.index.size(), 32u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // Looked up by colour, since the order of a palette built from direct colour is not part of
      // what is tested.
      emu::Rgb c = img.palette[img.index[static_cast<size_t>(y) * 8 + x]];
      EXPECT_EQ(c, x < 4 ? (emu::Rgb{255, 0, 0}) : (emu::Rgb{0, 0, 255})) << x << "," << y;
    }
}

// A sixel drawn again over part of a picture must match the rest exactly.
TEST(SixelImage, APartOfAResamplingIsThatPartOfTheWhole) {
  emu::Frame f = picture_frame(0x112, 13, 9, [](int x, int y) {
    return emu::Rgb{static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 28), static_cast<uint8_t>((x + y) * 11)};
  });
  // 40 x 30 is no whole multiple of 13 x 9, so source pixels repeat unevenly. A part sampled from
  // its own corner instead of the whole's would pick different pixels.
  IndexedImage whole = resample(f, 40, 30);
  IndexedImage part = resample(f, 40, 30, PixelRect{7, 5, 20, 12});
  ASSERT_EQ(part.width, 20);
  ASSERT_EQ(part.height, 12);
  // Indices can be compared only if both palettes agree, so the part's palette has to come out the
  // same as the whole picture's.
  EXPECT_EQ(part.palette, whole.palette);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(part.index[static_cast<size_t>(y) * 20 + x], whole.index[static_cast<size_t>(y + 5) * 40 + x + 7])
          << x << "," << y;
}

}  // namespace
}  // namespace host::term
