#include "emu/us_keyboard.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// The host's key readers look keys up by name and number; a lookup that
// finds a neighbour (F1 for F11, KP1 for KP10) would send the wrong key.
TEST(UsKeyboard, KeysAreFoundByTheirWholeNameOrNumber) {
  struct Case {
    std::string_view prefix;
    int n;
    uint16_t key;  // 0: none
  };
  const Case numbered[] = {
      {"F", 1, 0x3B00}, {"F", 10, 0x4400}, {"F", 11, 0x8500}, {"F", 12, 0x8600}, {"F", 0, 0},
      {"F", 13, 0},     {"F", 111, 0},     {"KP", 0, 0x5230}, {"KP", 5, 0x4C35}, {"KP", 9, 0x4939},
      {"KP", 10, 0},    {"K", 5, 0},       {"", 1, 0},        {"ESC", 0, 0},
  };
  for (const Case& c : numbered) EXPECT_EQ(numbered_key(c.prefix, c.n), c.key) << c.prefix << c.n;

  EXPECT_EQ(named_key("ESC"), 0x011B);
  EXPECT_EQ(named_key("BKSP"), 0x0E08);
  EXPECT_EQ(named_key("F1"), 0x3B00);
  EXPECT_EQ(named_key("esc"), 0) << "the table's spelling only; the key script folds case itself";
  EXPECT_EQ(named_key("F"), 0);
  EXPECT_EQ(named_key(""), 0);
  static_assert(named_key("ENTER") == 0x1C0D, "a lookup the compiler can make");
}

TEST(UsKeyboard, OnlyPrintableCharactersHaveAScanCode) {
  EXPECT_EQ(scan_code_of(' '), 0x39);
  EXPECT_EQ(scan_code_of('a'), 0x1E);
  EXPECT_EQ(scan_code_of('A'), 0x1E);
  EXPECT_EQ(scan_code_of('~'), 0x29);
  for (int c : {0x00, 0x1B, 0x1F, 0x7F, 0x80, 0xFF}) EXPECT_EQ(scan_code_of(static_cast<char>(c)), 0) << c;
}

}  // namespace
}  // namespace emu
