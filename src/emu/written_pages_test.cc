/*
 * Checks that marks come back once as ordered page numbers, and that the two readers do not
 * disturb each other. The first test runs a table of marking steps, each on a fresh object. The
 * second follows one object through interleaved marks and takes, so its expectations depend on the
 * order of the steps.
 */
#include "emu/written_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace emu {
namespace {

TEST(WrittenPages, TakesThePagesTouchedAndForgetsThem) {
  struct Case {
    const char* name;
    // A function, so that a case can make no mark, one or several before the take.
    std::function<void(WrittenPages&)> mark;
    std::size_t size;
    std::vector<uint32_t> pages;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing", [](WrittenPages&) {}, 0x200000, {}},
      {"the first byte", [](WrittenPages& w) { w.mark(0); }, 0x200000, {0}},
      {"the last byte of a page", [](WrittenPages& w) { w.mark(0x1FFF); }, 0x200000, {1}},
      {"the last byte of 2 MiB", [](WrittenPages& w) { w.mark(0x1FFFFF); }, 0x200000, {511}},
      {"a range across a boundary", [](WrittenPages& w) { w.mark(0x0FFF, 2); }, 0x200000, {0, 1}},
      {"a range ending on a boundary", [](WrittenPages& w) { w.mark(0x2000, 0x2000); }, 0x200000, {2, 3}},
      {"an empty range", [](WrittenPages& w) { w.mark(0x5000, 0); }, 0x200000, {}},
      {"a range across a word of 64 pages", [](WrittenPages& w) { w.mark(0x3F000, 0x1001); }, 0x200000, {63, 64}},
      {"the last 130 pages of 2 MiB, and past them", [](WrittenPages& w) { w.mark(0x17E000, 0x90000); }, 0x200000,
       [] { std::vector<uint32_t> v; for (uint32_t p = 382; p < 512; ++p) v.push_back(p); return v; }()},
      {"64 KiB from bank 13", [](WrittenPages& w) { w.mark(0xD0000, 0x10000); }, 0x200000,
       {208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223}},
      {"pages beyond a smaller memory", [](WrittenPages& w) { w.mark(0x50000); w.mark(0x3F000); }, 0x40000, {63}},
      {"all of 256 KiB", [](WrittenPages& w) { w.mark(3); w.mark_all(); }, 0x40000,
       [] { std::vector<uint32_t> v; for (uint32_t p = 0; p < 64; ++p) v.push_back(p); return v; }()},
  };
  // clang-format on
  for (const Case& c : cases) {
    WrittenPages w;
    c.mark(w);
    EXPECT_EQ(w.take(c.size), c.pages) << c.name;
    // An empty second result shows that the first take cleared the bits and, in the 256 KiB case,
    // the all-pages flag too.
    EXPECT_EQ(w.take(c.size), std::vector<uint32_t>{}) << c.name << ", taken again";
  }
}

// The picture and a commit each take the pages written since they last
// did, whatever the other took in between.
TEST(WrittenPages, ThePictureAndACommitEachTakeTheirOwn) {
  WrittenPages w;
  w.mark(0x5000);
  EXPECT_EQ(w.take(0x40000), std::vector<uint32_t>{5});
  // The last byte is 0x9000 + 0x1001 - 1 = 0xA000, so the range reaches one byte into page 10.
  w.mark(0x9000, 0x1001);
  PageSet seen = w.take_for_picture();
  // Page 5 is still in the picture's set although the commit has already taken it.
  EXPECT_TRUE(seen.holds_any(0x5FFF, 1));
  EXPECT_TRUE(seen.holds_any(0xA000, 0x10));
  EXPECT_FALSE(seen.holds_any(0x6000, 0x3000)) << "pages 6 to 8";
  EXPECT_FALSE(seen.holds_any(0xB000, 0x35000));
  EXPECT_EQ(seen.pages(0x40000), (std::vector<uint32_t>{5, 9, 10}));
  EXPECT_TRUE(w.take_for_picture().empty());
  // Page 5 went with the first take, so only the later range is left here.
  EXPECT_EQ(w.take(0x40000), (std::vector<uint32_t>{9, 10}));
  w.mark_all();
  EXPECT_TRUE(w.take_for_picture().holds_any(0x3FFFF, 1));
}

}  // namespace
}  // namespace emu
