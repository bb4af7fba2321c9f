#include "emu/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emu {
namespace {

struct TokenCase {
  const char* token;
  uint16_t key;
};

// clang-format off
const TokenCase token_cases[] = {
  {"ESC",   0x011B}, {"ENTER", 0x1C0D}, {"UP",    0x4800}, {"DOWN",  0x5000},
  {"LEFT",  0x4B00}, {"RIGHT", 0x4D00}, {"HOME",  0x4700}, {"END",   0x4F00},
  {"PGUP",  0x4900}, {"PGDN",  0x5100}, {"TAB",   0x0F09}, {"SPACE", 0x3920},
  {"BKSP",  0x0E08},
  {"F1",    0x3B00}, {"F2",    0x3C00}, {"F3",    0x3D00}, {"F4",    0x3E00},
  {"F5",    0x3F00}, {"F6",    0x4000}, {"F7",    0x4100}, {"F8",    0x4200},
  {"F9",    0x4300}, {"F10",   0x4400}, {"F11",   0x8500}, {"F12",   0x8600},
  {"KP0",   0x5230}, {"KP1",   0x4F31}, {"KP2",   0x5032}, {"KP3",   0x5133},
  {"KP4",   0x4B34}, {"KP5",   0x4C35}, {"KP6",   0x4D36}, {"KP7",   0x4737},
  {"KP8",   0x4838}, {"KP9",   0x4939},
  {"y",     0x1579}, {"Y",     0x1559}, {"n",     0x316E}, {"N",     0x314E},
  {"1",     0x0231}, {"0",     0x0B30}, {"!",     0x0221}, {"a",     0x1E61},
  {"z",     0x2C7A}, {"M",     0x324D}, {",",     0x332C}, {"<",     0x333C},
  {"/",     0x352F}, {"?",     0x353F}, {"\\",    0x2B5C}, {"|",     0x2B7C},
  {"~",     0x297E}, {"`",     0x2960}, {"=",     0x0D3D}, {"+",     0x0D2B},
  {"-",     0x0C2D}, {"_",     0x0C5F}, {"'",     0x2827}, {"\"",    0x2822},
  {";",     0x273B}, {":",     0x273A}, {"[",     0x1A5B}, {"}",     0x1B7D},
};
// clang-format on

TEST(KeyScript, EveryTokenGivesItsKeyWordAndBack) {
  for (const TokenCase& c : token_cases) {
    std::vector<uint16_t> keys;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.token, &keys, &error)) << c.token << ": " << error;
    ASSERT_EQ(keys.size(), 1u) << c.token;
    EXPECT_EQ(keys[0], c.key) << c.token;
    EXPECT_EQ(key_script_token(c.key), c.token) << c.token;
  }
}

TEST(KeyScript, NamesIgnoreCaseAndBlanksSeparate) {
  std::vector<uint16_t> keys;
  std::string error;
  ASSERT_TRUE(parse_key_script("  esc\tEnter  kp7 f12\ny  ", &keys, &error)) << error;
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B, 0x1C0D, 0x4737, 0x8600, 0x1579}));
  keys.clear();
  EXPECT_TRUE(parse_key_script("", &keys, &error));
  EXPECT_TRUE(keys.empty());
}

TEST(KeyScript, BadTokensAreNamedAndNothingIsAdded) {
  const char* bad[] = {"F13", "KP10", "ESCAPE", "yy", "F0", "\x01", "UP \xE9", "ENTER CTRL-C"};
  for (const char* script : bad) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_FALSE(parse_key_script(script, &keys, &error)) << script;
    EXPECT_TRUE(keys.empty()) << script;
    EXPECT_FALSE(error.empty()) << script;
  }
  std::string error;
  parse_key_script("ENTER CTRL-C", nullptr, &error);
  EXPECT_NE(error.find("CTRL-C"), std::string::npos) << error;
}

TEST(KeyScript, KeyWithoutTokenHasNone) {
  EXPECT_EQ(key_script_token(0x2E03), "");  // Ctrl-C
  EXPECT_EQ(key_script_token(0x0079), "");  // 'y' with no scan code
}

}  // namespace
}  // namespace emu
