#include "host/outputs/snapshots.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sysexits.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/outputs/png.h"
#include "host/testing/test_png.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using namespace test_support;
using testing::colours_of;
using testing::decode;
using testing::Decoded;

// A 4x2 text screen of 8x4-pixel cells, indexed with 16 colours.
emu::Frame text_frame() {
  emu::Frame f;
  f.mode = 0x03;
  f.text = true;
  f.cols = 4;
  f.rows = 2;
  f.width = 32;
  f.height = 8;
  f.pixel_aspect = 1.35;
  f.cells = {0x1F41, 0x1F42, 0x07B0, 0x4E01, 0x0000, 0x70C9, 0x0720, 0xFFDB};
  f.indexed = true;
  f.palette.resize(16);
  for (int i = 0; i < 16; ++i) f.palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)};
  f.index.resize(size_t(f.width) * f.height);
  for (size_t i = 0; i < f.index.size(); ++i) f.index[i] = uint8_t(i % 16);
  f.rgb.resize(f.index.size() * 3);
  return f;
}

// A 5x3 direct-colour picture.
emu::Frame rgb_frame() {
  emu::Frame f;
  f.mode = 0x112;
  f.text = false;
  f.width = 5;
  f.height = 3;
  f.pixel_aspect = 1.2;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      f.rgb.push_back(uint8_t(x * 50));
      f.rgb.push_back(uint8_t(y * 100));
      f.rgb.push_back(uint8_t(x + y));
    }
  return f;
}

TEST(Png, AnIndexedFrameKeepsItsColoursModeAndAspect) {
  const emu::Frame f = text_frame();
  Decoded d = decode(encode_png(f));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 32u);
  EXPECT_EQ(d.height, 8u);
  EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(d.mode_text, "03h");
  EXPECT_EQ(d.phys_unit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_NEAR(double(d.ppu_x) / d.ppu_y, 1.35, 0.001);
  EXPECT_EQ(d.pixels, colours_of(f));
}

TEST(Png, ADirectColourFrameOfManyColoursIsRgb) {
  emu::Frame f = rgb_frame();
  // 300 colours in a 20x15 frame: more than a palette holds.
  f.width = 20;
  f.height = 15;
  f.rgb.clear();
  for (int i = 0; i < 300; ++i) {
    f.rgb.push_back(static_cast<uint8_t>(i & 0xFF));
    f.rgb.push_back(static_cast<uint8_t>(i >> 8));
    f.rgb.push_back(7);
  }
  Decoded d = decode(encode_png(f));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 20u);
  EXPECT_EQ(d.height, 15u);
  EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_RGB);
  EXPECT_TRUE(d.palette.empty());
  EXPECT_EQ(d.mode_text, "112h");
  EXPECT_NEAR(double(d.ppu_x) / d.ppu_y, 1.2, 0.001);
  EXPECT_EQ(d.pixels, colours_of(f));
}

// However many colours a frame shows, its picture has a palette of just
// those (a direct-colour frame too, when they are 256 or fewer), packed into
// as few bits a pixel as hold them, and every pixel keeps its colour.
TEST(Png, APaletteOfTheColoursShownInAsFewBitsAsHoldThem) {
  struct Case {
    int colours;
    bool direct;
    int bit_depth;
  };
  const Case cases[] = {{1, false, 1}, {2, false, 1},  {3, false, 2},  {4, true, 2},    {5, false, 4}, {16, false, 4},
                        {16, true, 4}, {17, false, 8}, {200, true, 8}, {256, false, 8}, {256, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + (c.direct ? " direct" : " indexed"));
    emu::Frame f;
    f.text = false;
    f.width = 37;  // rows that do not fill their last byte
    f.height = 9;
    f.indexed = !c.direct;
    f.palette.resize(256);
    for (int i = 0; i < 256; ++i)
      f.palette[i] = emu::Rgb{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 3)};
    for (int i = 0; i < f.width * f.height; ++i) {
      // Spread over the hardware palette, not its first entries.
      const uint8_t index = static_cast<uint8_t>(((i * 7) % c.colours) * (256 / c.colours));
      f.index.push_back(index);
      f.rgb.insert(f.rgb.end(), {f.palette[index].r, f.palette[index].g, f.palette[index].b});
    }
    if (c.direct) f.index.clear();
    Decoded d = decode(encode_png(f));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(d.bit_depth, c.bit_depth);
    EXPECT_EQ(d.palette.size(), static_cast<size_t>(c.colours));
    EXPECT_EQ(d.pixels, colours_of(f));
  }
}

TEST(Png, IndicesPastTheHardwarePaletteShowBlack) {
  emu::Frame f = text_frame();
  f.palette.resize(4);
  f.index[3] = 200;
  Decoded d = decode(encode_png(f));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.pixels[3], (emu::Rgb{0, 0, 0}));
  EXPECT_EQ(d.pixels, colours_of(f));
}

// A frame whose pixels `colour(x, y)` gives: indexed through a palette of
// the colours in the order they come, or direct colour.
template <typename F>
emu::Frame frame_of(int width, int height, bool indexed, F colour) {
  emu::Frame f;
  f.mode = indexed ? 0x105 : 0x117;
  f.text = false;
  f.width = width;
  f.height = height;
  f.indexed = indexed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const emu::Rgb c = colour(x, y);
      f.rgb.insert(f.rgb.end(), {c.r, c.g, c.b});
      if (!indexed) continue;
      size_t i = 0;
      while (i < f.palette.size() && !(f.palette[i] == c)) ++i;
      if (i == f.palette.size()) f.palette.push_back(c);
      f.index.push_back(static_cast<uint8_t>(i));
    }
  return f;
}

// The screens' kinds of rows: repeats, long runs, rows moved a pixel, a
// colour past the 256th only on the last row, one colour alone. Each
// comes back pixel for pixel, and one encoder kept for them all (its
// buffers big from one frame, small for the next) gives the bytes a fresh
// one gives.
TEST(Png, RepeatsRunsAndMovedRowsComeBackPixelForPixel) {
  struct Case {
    const char* name;
    emu::Frame frame;
    int color_type;
  };
  auto hue = [](int v) {
    v = ((v % 250) + 250) % 250;
    return emu::Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v * 7)};
  };
  // clang-format off
  const Case cases[] = {
      {"bars in repeated rows", frame_of(700, 60, true, [](int x, int y) {
         return y < 50 ? emu::Rgb{static_cast<uint8_t>(x / 100 * 30), 0, 9} : emu::Rgb{1, 2, 3};
       }), PNG_COLOR_TYPE_PALETTE},
      {"a diagonal of 250 colours", frame_of(300, 90, false, [&](int x, int y) {
         return x == y ? emu::Rgb{} : hue(x - y);
       }), PNG_COLOR_TYPE_PALETTE},
      {"the same, indexed", frame_of(300, 90, true, [&](int x, int y) {
         return x == y ? emu::Rgb{} : hue(x - y);
       }), PNG_COLOR_TYPE_PALETTE},
      {"rows moved either way", frame_of(120, 40, false, [&](int x, int y) {
         return hue(y < 20 ? x + y : x - y);
       }), PNG_COLOR_TYPE_PALETTE},
      {"a 257th colour in the last row", frame_of(256, 4, false, [](int x, int y) {
         return y == 3 && x == 255 ? emu::Rgb{1, 1, 1} : emu::Rgb{static_cast<uint8_t>(x), 9, 9};
       }), PNG_COLOR_TYPE_RGB},
      {"one colour", frame_of(1000, 300, false, [](int, int) { return emu::Rgb{5, 6, 7}; }),
       PNG_COLOR_TYPE_PALETTE},
      {"ramps of more than 256 colours in repeated rows", frame_of(600, 50, false, [](int x, int y) {
         return emu::Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y / 10)};
       }), PNG_COLOR_TYPE_RGB},
      {"a small one after the big ones", frame_of(3, 2, true, [](int x, int y) {
         return emu::Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
       }), PNG_COLOR_TYPE_PALETTE},
  };
  // clang-format on
  PngEncoder kept;
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string png = kept.encode(c.frame);
      EXPECT_EQ(png, encode_png(c.frame));
      Decoded d = decode(png);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.color_type, c.color_type);
      EXPECT_EQ(d.pixels, colours_of(c.frame));
    }
}

TEST(Png, AFrameWithoutAPictureGivesNoBytes) {
  emu::Frame f = rgb_frame();
  f.rgb.resize(10);
  EXPECT_TRUE(encode_png(f).empty());
  f.width = 0;
  EXPECT_TRUE(encode_png(f).empty());
}

TEST(TextDump, CharactersAsUnicodeThenAttributesInHex) {
  EXPECT_EQ(text_dump(text_frame()),
            "AB\u2591\u263A\n"
            " \u2554 \u2588\n"
            "\n"
            "1F1F074E\n"
            "007007FF\n");
  EXPECT_EQ(text_dump(rgb_frame()), "");
}

// A writer on `dir`, opened: a folder it cannot open fails the test.
std::unique_ptr<SnapshotWriter> writer_on(const std::filesystem::path& dir) {
  auto w = std::make_unique<SnapshotWriter>();
  std::string error;
  EXPECT_TRUE(w->open(dir, &error)) << error;
  return w;
}

// One picture of rgb_frame() written into `dir` by a writer of its own.
void write_one_picture(const std::filesystem::path& dir) {
  auto w = writer_on(dir);
  ASSERT_TRUE(w->write(rgb_frame()));
  w->finish();
}

TEST(Snapshots, NumberOnFromTheHighestFileAndNameTheMode) {
  TempDir t;
  const auto dir = t / "shots";
  std::filesystem::create_directories(dir);
  write_file(dir / "0003-mode-12h.png", "x");
  write_file(dir / "0041-mode-03h.txt", "x");
  write_file(dir / "notes.txt", "x");
  write_file(dir / "9-x", "x");
  auto w = writer_on(dir);
  std::vector<WrittenPicture> written;
  w->on_written = [&](const WrittenPicture& p) { written.push_back(p); };
  ASSERT_TRUE(w->write(rgb_frame()));
  ASSERT_TRUE(w->write(text_frame()));
  SnapshotWriter::Outcome done = w->finish();
  EXPECT_EQ(done.written, 2);
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(w->count(), 2);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].number, 42);
  EXPECT_EQ(written[0].png, dir / "0042-mode-112h.png");
  EXPECT_TRUE(written[0].text.empty());
  EXPECT_EQ(written[1].text, dir / "0043-mode-03h.txt");
  EXPECT_EQ(written[1].chunks, text_chunks(text_frame()));
  EXPECT_TRUE(std::filesystem::exists(dir / "0042-mode-112h.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "0042-mode-112h.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "0043-mode-03h.png"));
  EXPECT_EQ(read_file(dir / "0043-mode-03h.txt"), text_dump(text_frame()));
  EXPECT_EQ(read_file(dir / "0041-mode-03h.txt"), "x") << "nothing is overwritten";
  Decoded d = decode(read_file(dir / "0042-mode-112h.png"));
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.mode_text, "112h");

  ASSERT_NO_FATAL_FAILURE(write_one_picture(dir));
  EXPECT_TRUE(std::filesystem::exists(dir / "0044-mode-112h.png"));
}

TEST(Snapshots, TheFolderIsCreated) {
  TempDir t;
  ASSERT_NO_FATAL_FAILURE(write_one_picture(t / "a/b"));
  EXPECT_TRUE(std::filesystem::exists(t / "a/b/0001-mode-112h.png"));
}

// Many pictures handed over faster than they are written: all of them, in
// the order they came, each with its own content.
TEST(Snapshots, PicturesAreWrittenInTheOrderTheyCame) {
  TempDir t;
  auto w = writer_on(t / "shots");
  std::vector<int> order;
  w->on_written = [&](const WrittenPicture& p) { order.push_back(p.number); };
  std::vector<emu::Frame> frames;
  for (int i = 0; i < 12; ++i) {
    emu::Frame f = text_frame();
    f.mode = static_cast<uint16_t>(0x100 + i);
    f.text = false;
    for (auto& index : f.index) index = static_cast<uint8_t>((index + i) % 16);
    frames.push_back(f);
    ASSERT_TRUE(w->write(f));
  }
  EXPECT_EQ(w->finish().written, 12);
  std::vector<int> want(12);
  for (int i = 0; i < 12; ++i) want[i] = i + 1;
  EXPECT_EQ(order, want);
  for (int i = 0; i < 12; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d-mode-%Xh.png", i + 1, 0x100 + i);
    Decoded d = decode(read_file(t / "shots" / name));
    ASSERT_TRUE(d.ok) << name;
    EXPECT_EQ(d.pixels, colours_of(frames[i])) << name;
  }
}

// A picture that cannot be created, or whose bytes do not fit on the disk,
// ends the writing: the outcome says how many were written and why.
TEST(Snapshots, FailuresAreCannotCreateOrCannotWrite) {
  {
    TempDir t;
    auto w = writer_on(t / "shots");
    ASSERT_TRUE(w->write(rgb_frame()));
    w->finish();
    // The name of the second picture is taken by a folder.
    std::filesystem::create_directories(t / "shots/0002-mode-112h.png/x");
    ASSERT_TRUE(w->write(rgb_frame()));
    SnapshotWriter::Outcome out = w->finish();
    EXPECT_EQ(out.status, EX_CANTCREAT);
    EXPECT_EQ(out.written, 1);
    EXPECT_NE(out.error.find("0002-mode-112h.png"), std::string::npos) << out.error;
    EXPECT_FALSE(w->write(rgb_frame())) << "nothing more after a failure";
    EXPECT_EQ(w->finish().written, 1);
    EXPECT_FALSE(std::filesystem::exists(t / "shots/.0002-mode-112h.png.part"));
  }
  {
    // A disk that fills up: files may grow to 1 KB here.
    TempDir t;
    auto w = writer_on(t / "shots");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    emu::Frame big = rgb_frame();
    big.width = 300;
    big.height = 200;
    big.rgb.clear();
    for (int i = 0; i < 300 * 200; ++i) big.rgb.insert(big.rgb.end(), {uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7)});
    ASSERT_TRUE(w->write(rgb_frame()));
    ASSERT_TRUE(w->write(big));
    w->write(rgb_frame());
    SnapshotWriter::Outcome out = w->finish();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(out.status, EX_IOERR);
    EXPECT_EQ(out.written, 1);
    EXPECT_NE(out.error.find("0002-mode-112h.png: cannot write"), std::string::npos) << out.error;
    EXPECT_FALSE(std::filesystem::exists(t / "shots/0002-mode-112h.png"));
    EXPECT_FALSE(std::filesystem::exists(t / "shots/0003-mode-112h.png"));
  }
}

// Whole runs: every picture decodes to exactly the frame the monitor showed
// at that wait, whatever the encoding made of it (palette, bits a pixel).
TEST(Snapshots, EveryPictureOfARunShowsItsFrame) {
  struct Case {
    std::vector<std::string> args;
    size_t pictures;  // 0: any number
    int status;       // the character test ends waiting for a key
  };
  const Case cases[] = {{{"M7,1,2,2,1", "autotest", "0"}, 33, 0}, {{"M7,1,2,2,1", "chartest", "0"}, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir t;
    harness::TestPc pc;
    pc.machine().trace().record(false);
    auto w = writer_on(t / "shots");
    std::vector<emu::Frame> frames;
    std::vector<std::filesystem::path> files;
    w->on_written = [&](const WrittenPicture& p) { files.push_back(p.png); };
    pc.machine().on_wait = [&](emu::WaitKind) {
      frames.push_back(pc.machine().render());
      ASSERT_TRUE(w->write(frames.back()));
    };
    EXPECT_EQ(pc.run(c.args), c.status);
    pc.machine().on_wait = nullptr;
    SnapshotWriter::Outcome out = w->finish();
    EXPECT_EQ(out.status, 0) << out.error;
    if (c.pictures) {
      EXPECT_EQ(frames.size(), c.pictures);
    }
    EXPECT_GT(frames.size(), 0u);
    ASSERT_EQ(files.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      Decoded d = decode(read_file(files[i]));
      ASSERT_TRUE(d.ok) << files[i];
      EXPECT_EQ(d.width, static_cast<png_uint_32>(frames[i].width)) << files[i];
      EXPECT_EQ(d.height, static_cast<png_uint_32>(frames[i].height)) << files[i];
      EXPECT_TRUE(d.pixels == colours_of(frames[i])) << files[i] << " does not show its frame";
    }
  }
}

}  // namespace
}  // namespace host
