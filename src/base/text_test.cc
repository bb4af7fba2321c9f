/*
 * Checks the text helpers with literal inputs and tables of cases, each table row being one call
 * or pair of calls. The cases lean on the boundaries: characters outside the trimmed set, bytes
 * that resemble letter pairs, and values wider than the digits asked for.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Trim, EachEndTakesItsOwnCharacters) {
  EXPECT_EQ(trim_front(" \t a \t"), "a \t");
  EXPECT_EQ(trim_back(" \t a \t"), " \t a");
  // The set passed replaces the default blanks, and its characters go in any order until another
  // one is met.
  EXPECT_EQ(trim_back("a \r \r", " \t\r"), "a");
  EXPECT_EQ(trim_front("\r a", " \t\r"), "a");
  // The line feed is not in the set, so trimming stops at once and the CR before it stays too.
  EXPECT_EQ(trim_back("a\r\n", " \t"), "a\r\n");
}

TEST(Trim, BlanksGoFromTheEndsOnly) {
  struct Case {
    std::string_view in, trimmed;
  };
  const Case cases[] = {
      {"", ""},       {" \t ", ""},       {"a", "a"}, {"  a b\t", "a b"}, {"\ta\t\tb ", "a\t\tb"},
      {"a\r", "a\r"}, {"\na\n", "\na\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.trimmed) << '[' << c.in << ']';
}

TEST(IgnoringCase, OnlyAToZAreFolded) {
  struct Case {
    std::string_view a, b;
    bool equal, starts;  // a == b, a starts with b
  };
  // The non-letter pairs differ by just 20h, as A and a do, so a fold that merely set that bit
  // would wrongly match them.
  const Case cases[] = {
      {"autotest", "AutoTest", true, true},
      {"VTU.EXE", "vtu.exe", true, true},
      {"M7,1", "m7", false, true},
      {"m", "m7", false, false},
      {"", "", true, true},
      {"abc", "", false, true},
      {"@", "`", false, false},        // 40h and 60h are not a letter pair
      {"[", "{", false, false},        // nor 5Bh and 7Bh
      {"\xC4", "\xE4", false, false},  // bytes above 7Fh stay themselves
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(starts_with_ignoring_case(c.a, c.b), c.starts) << c.a << " " << c.b;
  }
  EXPECT_EQ(ascii_lower("Mode 12h: VGA \xC4"), "mode 12h: vga \xC4");
  EXPECT_EQ(ascii_upper("c:\\vtu\\vtu.exe \xE4"), "C:\\VTU\\VTU.EXE \xE4");
  EXPECT_EQ(ascii_lower('Z'), 'z');
  EXPECT_EQ(ascii_upper('z'), 'Z');
  EXPECT_EQ(ascii_upper('{'), '{');
}

TEST(Hex, AtLeastTheDigitsAskedForAndAsManyAsTheValueNeeds) {
  struct Case {
    unsigned value;
    int digits;
    std::string_view text;
  };
  // The digit count is a minimum: 3CEh keeps three digits when two are asked for, and 10h keeps
  // two when none are.
  const Case cases[] = {
      {0, 1, "0"},           {0, 2, "00"},    {0x0A, 2, "0A"},     {0xFF, 2, "FF"},         {0x3CE, 2, "3CE"},
      {0x3CE, 4, "03CE"},    {0x10, 0, "10"}, {0xBEEF, 4, "BEEF"}, {0x123456, 6, "123456"}, {0xFFFFFFFF, 4, "FFFFFFFF"},
      {0xAB, 8, "000000AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.value, c.digits), c.text) << c.value << " " << c.digits;
}

TEST(Hex, AppendedDigitsKeepTheirWidth) {
  std::string s = "GC=";
  // Unlike hex(), the width here is exact, so 3CEh at two digits loses its 3 and adds CE.
  append_hex(&s, 0x3CE, 2);  // the low two digits only
  append_hex(&s, 0x5, 4);
  append_hex(&s, 0xFFFFFFFF, 8);
  EXPECT_EQ(s, "GC=CE0005FFFFFFFF");
}

}  // namespace
}  // namespace base
