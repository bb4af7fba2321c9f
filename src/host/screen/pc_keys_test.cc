// The PC keys by position, as the window (USB usages) and a web page
// (KeyboardEvent.code) both reach them.
#include "host/screen/pc_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "emu/us_keyboard.h"

namespace host::screen {
namespace {

// The expected make codes come from emu::scan_code_of(), so two tables are held against each
// other, and each of these keys must be without the E0h prefix.
TEST(PcKeys, TheMainKeysAreWhereAUsKeyboardHasTheirCharacters) {
  // The name takes the capital letter: 'c' - 'a' + 'A' is 'C', so 'c' is looked up as "KeyC".
  for (char c = 'a'; c <= 'z'; ++c)
    EXPECT_EQ(pc_key_named(std::string("Key") + static_cast<char>(c - 'a' + 'A')), (PcKey{emu::scan_code_of(c), false}))
        << c;
  for (char c = '0'; c <= '9'; ++c)
    EXPECT_EQ(pc_key_named(std::string("Digit") + c), (PcKey{emu::scan_code_of(c), false})) << c;
  const std::map<std::string, char> printables = {{"Minus", '-'},        {"Equal", '='},      {"BracketLeft", '['},
                                                  {"BracketRight", ']'}, {"Backslash", '\\'}, {"Semicolon", ';'},
                                                  {"Quote", '\''},       {"Backquote", '`'},  {"Comma", ','},
                                                  {"Period", '.'},       {"Slash", '/'},      {"Space", ' '}};
  for (const auto& [code, c] : printables) EXPECT_EQ(pc_key_named(code), (PcKey{emu::scan_code_of(c), false})) << code;
}

TEST(PcKeys, ABrowsersNameAndAUsbUsageOfOnePlaceAreOneKey) {
  const struct {
    const char* code;
    unsigned usage;
  } places[] = {{"KeyA", 0x04},         {"Digit0", 0x27},   {"Enter", 0x28},       {"F12", 0x45},
                {"ArrowUp", 0x52},      {"Numpad7", 0x5F},  {"NumpadEnter", 0x58}, {"IntlBackslash", 0x64},
                {"ControlRight", 0xE4}, {"AltRight", 0xE6}, {"Backslash", 0x32}};
  for (const auto& p : places) {
    // Asserted before the comparison, since two empty optionals are equal and a place missing
    // under both its names would pass.
    ASSERT_TRUE(pc_key_named(p.code)) << p.code;
    EXPECT_EQ(pc_key_named(p.code), pc_key_at_usage(p.usage)) << p.code;
  }
  // Each place once by its usage; a name twice only for one key.
  std::map<unsigned, int> usages;
  std::map<std::string, PcKey> names;
  for (const KeyPlace& p : key_places()) {
    // Counted up before it is compared, so a second entry with the same usage reads 2 and fails.
    EXPECT_EQ(++usages[p.usage], 1) << p.code;
    // emplace() leaves an entry that is already there, so on a repeated name `it` still holds the
    // first key, and the later one must equal it.
    auto [it, fresh] = names.emplace(p.code, p.key);
    if (!fresh) {
      EXPECT_EQ(it->second, p.key) << p.code;
    }
  }
}

// The high byte of a word is the scan code and the low byte the character: 0x1E61 is key 1Eh
// giving 'a' (61h), and Shift changes only the low byte, to 41h. Keys without a character have 00h
// there, as F5 does in 0x3F00.
TEST(PcKeys, APressIsTheBiosKeyWordOfItsKeyAndModifiers) {
  Modifiers none, shift, num_lock, alt;
  shift.shift = true;
  num_lock.num_lock = true;
  alt.alt = true;
  const struct {
    const char* code;
    Modifiers m;
    std::optional<uint16_t> word;
    // clang-format off
  } cases[] = {
      {"KeyA", none, 0x1E61},      {"KeyA", shift, 0x1E41},        {"Numpad7", num_lock, 0x4737},
      {"Numpad7", none, 0x4700},   {"F5", none, 0x3F00},           {"F4", alt, 0x6B00},
      {"ShiftLeft", none, std::nullopt}, {"MetaLeft", none, std::nullopt}, {"Pause", none, std::nullopt},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(key_word(pc_key_named(c.code), c.m), c.word) << c.code;
}

}  // namespace
}  // namespace host::screen
