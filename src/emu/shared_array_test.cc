// Copies share their elements; a write through one copy leaves the others
// as they were, however it writes.
#include "emu/shared_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace emu {
namespace {

TEST(SharedArray, AWriteThroughOneCopyLeavesTheOthersAsTheyWere) {
  struct Write {
    const char* name;
    std::function<void(SharedArray<uint8_t>&)> make;
    std::vector<uint8_t> after;  // the written copy
  };
  // clang-format off
  const std::vector<Write> writes = {
      {"an element", [](SharedArray<uint8_t>& a) { a[1] = 9; }, {1, 9, 3}},
      {"through data()", [](SharedArray<uint8_t>& a) { a.data()[2] = 8; }, {1, 2, 8}},
      {"through begin()", [](SharedArray<uint8_t>& a) { *a.begin() = 7; }, {7, 2, 3}},
      {"push_back", [](SharedArray<uint8_t>& a) { a.push_back(4); }, {1, 2, 3, 4}},
      {"insert at the front", [](SharedArray<uint8_t>& a) { a.insert(a.begin(), {5, 6}); }, {5, 6, 1, 2, 3}},
      {"resize, longer", [](SharedArray<uint8_t>& a) { a.resize(5); }, {1, 2, 3, 0, 0}},
      {"resize, shorter", [](SharedArray<uint8_t>& a) { a.resize(1); }, {1}},
      {"assign", [](SharedArray<uint8_t>& a) { a.assign(2, 6); }, {6, 6}},
      {"assignment of a list", [](SharedArray<uint8_t>& a) { a = {4}; }, {4}},
      {"clear", [](SharedArray<uint8_t>& a) { a.clear(); }, {}},
      {"overwritten whole", [](SharedArray<uint8_t>& a) {
         a.resize_for_overwrite(4, 16);
         for (uint8_t& b : a) b = 2;
       }, {2, 2, 2, 2}},
  };
  // clang-format on
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    const SharedArray<uint8_t> first = {1, 2, 3};
    SharedArray<uint8_t> copy = first;
    EXPECT_TRUE(copy.shared());
    EXPECT_EQ(std::as_const(copy).data(), first.data()) << "a copy shares the elements";
    w.make(copy);
    EXPECT_EQ(first, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy, w.after);
    EXPECT_FALSE(first.shared());
  }
}

TEST(SharedArray, AnArrayNoOtherCopyHoldsIsWrittenInPlace) {
  SharedArray<uint8_t> a(8, 1);
  const uint8_t* at = std::as_const(a).data();
  {
    const SharedArray<uint8_t> held = a;
    EXPECT_TRUE(a.shared());
  }
  EXPECT_FALSE(a.shared()) << "the other copy let go";
  a[0] = 5;
  a.resize_for_overwrite(6);
  EXPECT_EQ(std::as_const(a).data(), at);
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0], 5) << "elements that were there stay";
  // Moved from: empty, and the storage goes with the move.
  SharedArray<uint8_t> b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(std::as_const(b).data(), at);
}

// A copy read on another thread while the first is written: the reader
// sees the elements as they were when it was copied.
TEST(SharedArray, AReaderOnAnotherThreadSeesItsCopyWhole) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's build has no threads";
#endif
  SharedArray<uint32_t> picture(1 << 16, 0);
  for (uint32_t round = 1; round <= 20; ++round) {
    const SharedArray<uint32_t> handed = picture;
    bool whole = true;
    std::thread reader([&] {
      for (uint32_t v : handed) whole = whole && v == round - 1;
    });
    for (uint32_t& v : picture) v = round;  // its own elements, not the reader's
    reader.join();
    EXPECT_TRUE(whole) << "round " << round;
  }
}

}  // namespace
}  // namespace emu
