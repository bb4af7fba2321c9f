/*
 * Marks a new WrittenPages for each table case and takes twice: the first take must give exactly
 * the listed pages, the second none.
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
    std::function<void(WrittenPages&)> mark;
    std::size_t size;
    std::vector<uint32_t> pages;
  };
  // A page number is the address divided by 4096: 0x1FFF is in page 1, and 0xD0000 begins page
  // 208. In the smaller memory, 0x50000 is page 80, past its 64 pages, so take leaves it out,
  // while 0x3F000 is page 63, the last one.
  const Case cases[] = {
      {"nothing", [](WrittenPages&) {}, 0x200000, {}},
      {"the first byte", [](WrittenPages& w) { w.mark(0); }, 0x200000, {0}},
      {"the last byte of a page", [](WrittenPages& w) { w.mark(0x1FFF); }, 0x200000, {1}},
      {"the last byte of 2 MiB", [](WrittenPages& w) { w.mark(0x1FFFFF); }, 0x200000, {511}},
      {"a range across a boundary", [](WrittenPages& w) { w.mark(0x0FFF, 2); }, 0x200000, {0, 1}},
      {"a range ending on a boundary", [](WrittenPages& w) { w.mark(0x2000, 0x2000); }, 0x200000, {2, 3}},
      {"an empty range", [](WrittenPages& w) { w.mark(0x5000, 0); }, 0x200000, {}},
      {"64 KiB from bank 13", [](WrittenPages& w) { w.mark(0xD0000, 0x10000); }, 0x200000,
       {208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223}},
      {"pages beyond a smaller memory", [](WrittenPages& w) { w.mark(0x50000); w.mark(0x3F000); }, 0x40000, {63}},
      {"all of 256 KiB", [](WrittenPages& w) { w.mark(3); w.mark_all(); }, 0x40000,
       [] { std::vector<uint32_t> v; for (uint32_t p = 0; p < 64; ++p) v.push_back(p); return v; }()},
  };
  for (const Case& c : cases) {
    WrittenPages w;
    c.mark(w);
    EXPECT_EQ(w.take(c.size), c.pages) << c.name;
    // After mark_all this also checks that the flag is cleared, since a stale one would list 64
    // pages again.
    EXPECT_EQ(w.take(c.size), std::vector<uint32_t>{}) << c.name << ", taken again";
  }
}

}  // namespace
}  // namespace emu
