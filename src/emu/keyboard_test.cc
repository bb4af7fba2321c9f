/*
 * Tests the key script in both directions, parse_key_script() and key_script_token(), without
 * building a Keyboard or a Machine. Each row of a table must parse to exactly one key word and
 * come back as the same token. The other tests cover blanks and letter case, scripts that must be
 * refused, and key words that have no token.
 */
#include "emu/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emu {
namespace {

// A token and the two halves of its key word, kept apart so that a wrong row is easy to spot.
struct TokenCase {
  const char* token;
  uint8_t scan;  // the key's scan code on a US keyboard
  uint8_t ch;    // the character it gives, 00h for none
  // Scan code high, character low: 15h and 79h for "y" make 1579h.
  uint16_t key() const { return static_cast<uint16_t>(scan << 8 | ch); }
};

// clang-format off
const TokenCase kTokenCases[] = {
  {"ESC",   0x01, 0x1B}, {"ENTER", 0x1C, 0x0D}, {"UP",    0x48, 0x00}, {"DOWN",  0x50, 0x00},
  {"LEFT",  0x4B, 0x00}, {"RIGHT", 0x4D, 0x00}, {"HOME",  0x47, 0x00}, {"END",   0x4F, 0x00},
  {"PGUP",  0x49, 0x00}, {"PGDN",  0x51, 0x00}, {"TAB",   0x0F, 0x09}, {"SPACE", 0x39, 0x20},
  {"BKSP",  0x0E, 0x08},
  // F1-F10 are scan codes 3Bh-44h, F11 and F12 85h and 86h.
  {"F1",    0x3B, 0x00}, {"F2",    0x3C, 0x00}, {"F3",    0x3D, 0x00}, {"F4",    0x3E, 0x00},
  {"F5",    0x3F, 0x00}, {"F6",    0x40, 0x00}, {"F7",    0x41, 0x00}, {"F8",    0x42, 0x00},
  {"F9",    0x43, 0x00}, {"F10",   0x44, 0x00}, {"F11",   0x85, 0x00}, {"F12",   0x86, 0x00},
  // The keypad with NumLock: the key of the cursor block, the digit.
  {"KP0",   0x52, 0x30}, {"KP1",   0x4F, 0x31}, {"KP2",   0x50, 0x32}, {"KP3",   0x51, 0x33},
  {"KP4",   0x4B, 0x34}, {"KP5",   0x4C, 0x35}, {"KP6",   0x4D, 0x36}, {"KP7",   0x47, 0x37},
  {"KP8",   0x48, 0x38}, {"KP9",   0x49, 0x39},
  {"y",     0x15, 0x79}, {"Y",     0x15, 0x59}, {"n",     0x31, 0x6E}, {"N",     0x31, 0x4E},
  {"1",     0x02, 0x31}, {"0",     0x0B, 0x30}, {"!",     0x02, 0x21}, {"a",     0x1E, 0x61},
  {"z",     0x2C, 0x7A}, {"M",     0x32, 0x4D}, {",",     0x33, 0x2C}, {"<",     0x33, 0x3C},
  {"/",     0x35, 0x2F}, {"?",     0x35, 0x3F}, {"\\",    0x2B, 0x5C}, {"|",     0x2B, 0x7C},
  {"~",     0x29, 0x7E}, {"`",     0x29, 0x60}, {"=",     0x0D, 0x3D}, {"+",     0x0D, 0x2B},
  {"-",     0x0C, 0x2D}, {"_",     0x0C, 0x5F}, {"'",     0x28, 0x27}, {"\"",    0x28, 0x22},
  {";",     0x27, 0x3B}, {":",     0x27, 0x3A}, {"[",     0x1A, 0x5B}, {"}",     0x1B, 0x7D},
};
// clang-format on

TEST(KeyScript, EveryTokenGivesItsKeyWordAndBack) {
  for (const TokenCase& c : kTokenCases) {
    std::vector<uint16_t> keys;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.token, &keys, &error)) << c.token << ": " << error;
    ASSERT_EQ(keys.size(), 1u) << c.token;
    EXPECT_EQ(keys[0], c.key()) << c.token;
    // This comparison is exact, so the table must spell names just as key_script_token() returns
    // them, although parsing ignores case.
    EXPECT_EQ(key_script_token(c.key()), c.token) << c.token;
  }
}

TEST(KeyScript, NamesIgnoreCaseAndBlanksSeparate) {
  std::vector<uint16_t> keys;
  std::string error;
  ASSERT_TRUE(parse_key_script("  esc\tEnter  kp7 f12\ny  ", &keys, &error)) << error;
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B, 0x1C0D, 0x4737, 0x8600, 0x1579}));
  // The parser appends to the vector, so the five words from above must go before the empty script
  // is checked.
  keys.clear();
  EXPECT_TRUE(parse_key_script("", &keys, &error));
  EXPECT_TRUE(keys.empty());
}

TEST(KeyScript, BadTokensAreNamedAndNothingIsAdded) {
  // One bad token refuses the whole script: "ENTER CTRL-C" starts with a good token, yet ENTER
  // must not reach the caller's vector.
  const char* bad[] = {"F13", "KP10", "ESCAPE", "yy", "F0", "\x01", "UP \xE9", "ENTER CTRL-C"};
  for (const char* script : bad) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_FALSE(parse_key_script(script, &keys, &error)) << script;
    EXPECT_TRUE(keys.empty()) << script;
    EXPECT_FALSE(error.empty()) << script;
  }
  std::string error;
  // Without a vector for the keys the script is still checked and the error still set.
  parse_key_script("ENTER CTRL-C", nullptr, &error);
  EXPECT_NE(error.find("CTRL-C"), std::string::npos) << error;
}

TEST(KeyScript, KeyWithoutTokenHasNone) {
  EXPECT_EQ(key_script_token(0x2E03), "");  // Ctrl-C
  // The character alone is not enough: 'y' belongs to scan code 15h, and the high byte here is
  // 00h.
  EXPECT_EQ(key_script_token(0x0079), "");  // 'y' with no scan code
}

}  // namespace
}  // namespace emu
