#include "host/outputs/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace host {
namespace {

// zlib's reading of a stream, or "" with the reason.
std::vector<uint8_t> inflated(const std::string& stream, size_t expect, std::string* why) {
  std::vector<uint8_t> out(expect + 16);
  uLongf size = out.size();
  const int rc = uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size());
  if (rc != Z_OK) *why = "zlib says " + std::to_string(rc);
  out.resize(rc == Z_OK ? size : 0);
  return out;
}

uint32_t adler_of(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

struct Input {
  const char* name;
  size_t row, pixel;
  std::vector<uint8_t> data;
};

// The kinds of rows a screen gives, and the edges of the format: the
// window's end, blocks full of tokens, data that does not compress.
std::vector<Input> inputs() {
  std::vector<Input> in;
  std::mt19937 random(5820);
  in.push_back({"one byte", 1, 1, {7}});
  in.push_back({"two bytes", 2, 1, {7, 7}});
  in.push_back({"a run of zeros longer than many matches", 1001, 1, std::vector<uint8_t>(100000, 0)});
  {
    // Rows that repeat, each behind a filter byte, then rows of zeros.
    std::vector<uint8_t> d;
    for (int y = 0; y < 200; ++y) {
      d.push_back(y < 100 ? 0 : 2);
      for (int x = 0; x < 300; ++x) d.push_back(y < 100 ? static_cast<uint8_t>(x / 7) : 0);
    }
    in.push_back({"repeated rows, then zero rows", 301, 1, d});
  }
  {
    // Each row the one above moved a pixel, as on the diagonal screens.
    std::vector<uint8_t> d;
    for (int y = 0; y < 300; ++y) {
      d.push_back(0);
      for (int x = 0; x < 1024; ++x) d.push_back(static_cast<uint8_t>((x + y) * 3 % 251));
    }
    in.push_back({"rows moved a pixel", 1025, 1, d});
  }
  {
    // RGB rows of three bytes a pixel, moved a pixel a row.
    std::vector<uint8_t> d;
    for (int y = 0; y < 100; ++y) {
      d.push_back(0);
      for (int x = 0; x < 400; ++x)
        for (int k = 0; k < 3; ++k) d.push_back(static_cast<uint8_t>((x + y) * (k + 1)));
    }
    in.push_back({"RGB rows moved a pixel", 1201, 3, d});
  }
  {
    // Noise: stored blocks, more than one of them.
    std::vector<uint8_t> d(200000);
    for (uint8_t& b : d) b = static_cast<uint8_t>(random());
    in.push_back({"noise", 1000, 1, d});
  }
  {
    // A few symbols at random: many short matches and literals, blocks
    // that fill with tokens.
    std::vector<uint8_t> d(300000);
    for (uint8_t& b : d) b = static_cast<uint8_t>(random() % 5);
    in.push_back({"five symbols at random", 640, 1, d});
  }
  {
    // A block of noise seen again exactly 32768 bytes on, and again one
    // byte further than the window reaches.
    std::vector<uint8_t> block(5000);
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> d = block;
    d.resize(32768, 1);
    d.insert(d.end(), block.begin(), block.end());
    d.resize(d.size() + 32769 - block.size(), 2);
    d.insert(d.end(), block.begin(), block.end());
    in.push_back({"a repeat at the window's end and past it", 4000, 1, d});
  }
  return in;
}

TEST(RowDeflater, ZlibReadsBackEveryKindOfInput) {
  RowDeflater deflater;  // one for all: nothing of an input stays for the next
  for (const Input& in : inputs()) {
    SCOPED_TRACE(in.name);
    std::string stream = "kept";
    deflater.compress(in.data.data(), in.data.size(), in.row, in.pixel, adler_of(in.data), &stream);
    ASSERT_EQ(stream.substr(0, 4), "kept");  // appended
    std::string why;
    const std::vector<uint8_t> back = inflated(stream.substr(4), in.data.size(), &why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(back.size(), in.data.size());
    EXPECT_TRUE(back == in.data);
    // A fresh compressor gives the same bytes.
    RowDeflater fresh;
    std::string again;
    fresh.compress(in.data.data(), in.data.size(), in.row, in.pixel, adler_of(in.data), &again);
    EXPECT_EQ(again, stream.substr(4));
  }
}

TEST(RowDeflater, ScreenRowsCompressAboutAsWellAsZlibsBest) {
  for (const Input& in : inputs()) {
    if (std::string(in.name) == "noise") continue;
    SCOPED_TRACE(in.name);
    RowDeflater deflater;
    std::string stream;
    deflater.compress(in.data.data(), in.data.size(), in.row, in.pixel, adler_of(in.data), &stream);
    std::vector<uint8_t> best(compressBound(in.data.size()));
    uLongf size = best.size();
    ASSERT_EQ(compress2(best.data(), &size, in.data.data(), in.data.size(), 9), Z_OK);
    EXPECT_LE(stream.size(), size * 5 / 4 + 16);
  }
}

TEST(Adler32, AsZlibCountsItOverEveryLengthAndPiece) {
  std::mt19937 random(17);
  std::vector<uint8_t> data(20000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random() | 0xF0);  // large bytes: sums near overflow
  for (size_t n : {size_t{0}, size_t{1}, size_t{5551}, size_t{5552}, size_t{5553}, size_t{20000}}) {
    const uint32_t zlib = static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(n)));
    EXPECT_EQ(adler32_update(1, data.data(), n), zlib) << n;
    // In two pieces.
    EXPECT_EQ(adler32_update(adler32_update(1, data.data(), n / 3), data.data() + n / 3, n - n / 3), zlib) << n;
  }
}

TEST(MatchingBytes, CountsTheCommonStartAcrossWordEdges) {
  const std::vector<uint8_t> a(40, 9);
  for (size_t differ : {0, 1, 7, 8, 9, 15, 16, 33, 39}) {
    std::vector<uint8_t> b = a;
    b[differ] = 8;
    EXPECT_EQ(matching_bytes(a.data(), b.data(), a.size()), differ);
    EXPECT_EQ(matching_bytes(a.data(), b.data(), differ), differ);
  }
  EXPECT_EQ(matching_bytes(a.data(), a.data(), a.size()), a.size());
}

}  // namespace
}  // namespace host
