/*
 * Checks bios_key_word in two ways. The first test compares it with a table of literal words that
 * covers each group of keys under various shift states, including presses that must give no word.
 * The second feeds key script tokens to parse_key_script and expects the matching key press to
 * give the same word, so that scripted and typed keys look alike to a program.
 */
#include "emu/key_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/keyboard.h"

namespace emu {
namespace {

// One key press and the word it must give; a `word` of nullopt means the press must give none,
// which is not the same as a word whose character is 0, such as 0x0300 for Ctrl+2.
struct WordCase {
  const char* what;
  uint8_t make;
  bool extended;
  unsigned shifts;
  std::optional<uint16_t> word;
};

// Short names keep the table rows narrow. They are separate bits and combine with |, so S | N is 1
// + 8 = 9.
constexpr unsigned S = kShiftDown, C = kCtrlDown, A = kAltDown, N = kNumLockOn, L = kCapsLockOn;

// clang-format off
const WordCase kWordCases[] = {
  {"a",              0x1E, false, 0, 0x1E61}, {"Shift+a",        0x1E, false, S, 0x1E41},
  {"Caps a",         0x1E, false, L, 0x1E41}, {"Caps Shift+a",   0x1E, false, L | S, 0x1E61},
  {"Ctrl+a",         0x1E, false, C, 0x1E01}, {"Alt+a",          0x1E, false, A, 0x1E00},
  {"Ctrl+z",         0x2C, false, C, 0x2C1A}, {"Alt+z",          0x2C, false, A, 0x2C00},
  {"1",              0x02, false, 0, 0x0231}, {"Shift+1",        0x02, false, S, 0x0221},
  {"Caps 1",         0x02, false, L, 0x0231}, {"Alt+1",          0x02, false, A, 0x7800},
  {"Alt+0",          0x0B, false, A, 0x8100}, {"Alt+=",          0x0D, false, A, 0x8300},
  {"Ctrl+2",         0x03, false, C, 0x0300}, {"Ctrl+6",         0x07, false, C, 0x071E},
  {"Ctrl+1",         0x02, false, C, std::nullopt},
  {"Ctrl+[",         0x1A, false, C, 0x1A1B}, {"Ctrl+-",         0x0C, false, C, 0x0C1F},
  {"'",              0x28, false, 0, 0x2827}, {"Shift+'",        0x28, false, S, 0x2822},
  {"`",              0x29, false, 0, 0x2960}, {"Shift+\\",       0x2B, false, S, 0x2B7C},
  {"Space",          0x39, false, 0, 0x3920}, {"Shift+Space",    0x39, false, S, 0x3920},
  {"Esc",            0x01, false, 0, 0x011B}, {"Alt+Esc",        0x01, false, A, 0x0100},
  {"Backspace",      0x0E, false, 0, 0x0E08}, {"Ctrl+Backspace", 0x0E, false, C, 0x0E7F},
  {"Tab",            0x0F, false, 0, 0x0F09}, {"Shift+Tab",      0x0F, false, S, 0x0F00},
  {"Enter",          0x1C, false, 0, 0x1C0D}, {"Ctrl+Enter",     0x1C, false, C, 0x1C0A},
  {"F1",             0x3B, false, 0, 0x3B00}, {"Shift+F1",       0x3B, false, S, 0x5400},
  {"Ctrl+F1",        0x3B, false, C, 0x5E00}, {"Alt+F1",         0x3B, false, A, 0x6800},
  {"F10",            0x44, false, 0, 0x4400}, {"Alt+F10",        0x44, false, A, 0x7100},
  {"F11",            0x57, false, 0, 0x8500}, {"F12",            0x58, false, 0, 0x8600},
  {"Shift+F12",      0x58, false, S, 0x8800}, {"Alt+F12",        0x58, false, A, 0x8C00},
  {"Up",             0x48, true,  0, 0x4800}, {"Up, NumLock",    0x48, true,  N, 0x4800},
  {"Ctrl+Left",      0x4B, true,  C, 0x7300}, {"Alt+Down",       0x50, true,  A, 0xA000},
  {"Ctrl+Home",      0x47, true,  C, 0x7700}, {"Ctrl+PgUp",      0x49, true,  C, 0x8400},
  {"Insert",         0x52, true,  0, 0x5200}, {"Delete",         0x53, true,  0, 0x5300},
  {"KP8",            0x48, false, 0, 0x4800}, {"KP8, NumLock",   0x48, false, N, 0x4838},
  {"Shift+KP8",      0x48, false, S, 0x4838}, {"Shift+KP8, NumLock", 0x48, false, S | N, 0x4800},
  {"KP., NumLock",   0x53, false, N, 0x532E}, {"KP5",            0x4C, false, 0, 0x4C00},
  {"Alt+KP8",        0x48, false, A, std::nullopt},
  {"KP*",            0x37, false, 0, 0x372A}, {"KP-",            0x4A, false, 0, 0x4A2D},
  {"KP+",            0x4E, false, 0, 0x4E2B}, {"KP/",            0x35, true,  0, 0x352F},
  {"KP Enter",       0x1C, true,  0, 0x1C0D}, {"Ctrl+KP*",       0x37, false, C, 0x9600},
  {"Left Shift",     0x2A, false, 0, std::nullopt}, {"Right Ctrl", 0x1D, true, 0, std::nullopt},
};
// clang-format on

TEST(BiosKeyWord, KeysWithTheirShiftStates) {
  // Comparing optionals makes nullopt match only nullopt. A failed row prints its label and the
  // loop goes on, so one run shows all the rows that are wrong.
  for (const WordCase& c : kWordCases) EXPECT_EQ(bios_key_word(c.make, c.extended, c.shifts), c.word) << c.what;
}

// What a key press gives is what the key script names that key.
TEST(BiosKeyWord, AgreesWithTheKeyScript) {
  // `make`, `extended` and `shifts` describe by hand the press that should match `token`, so a new
  // row needs the shift state that yields its character, as "?" needs Shift.
  struct Press {
    const char* token;
    uint8_t make;
    bool extended;
    unsigned shifts;
  };
  // The KP rows need NumLock on: make code 0x47 without the prefix gives 0x4737 with it, but the
  // Home word 0x4700 without it.
  const Press presses[] = {
      {"ESC", 0x01, false, 0},  {"ENTER", 0x1C, false, 0}, {"UP", 0x48, true, 0},   {"DOWN", 0x50, true, 0},
      {"LEFT", 0x4B, true, 0},  {"RIGHT", 0x4D, true, 0},  {"HOME", 0x47, true, 0}, {"END", 0x4F, true, 0},
      {"PGUP", 0x49, true, 0},  {"PGDN", 0x51, true, 0},   {"TAB", 0x0F, false, 0}, {"SPACE", 0x39, false, 0},
      {"BKSP", 0x0E, false, 0}, {"F5", 0x3F, false, 0},    {"F11", 0x57, false, 0}, {"KP0", 0x52, false, N},
      {"KP7", 0x47, false, N},  {"y", 0x15, false, 0},     {"Y", 0x15, false, S},   {"?", 0x35, false, S},
      {"~", 0x29, false, S},    {"=", 0x0D, false, 0},
  };
  for (const Press& p : presses) {
    // Declared inside the loop because parse_key_script appends to the vector; one kept across
    // rows would still hold the first token's key at index 0.
    std::vector<uint16_t> keys;
    std::string error;
    // An ASSERT here, not an EXPECT: after a failed parse `keys` stays empty, so the test must end
    // before keys.at(0) throws.
    ASSERT_TRUE(parse_key_script(p.token, &keys, &error)) << error;
    // The optional equals the plain word only when it holds a value, so a press that gives nullopt
    // fails here as well. For "Y" the press side works out as 0x15 in the high byte and 0x59 in
    // the low one, 0x1559.
    EXPECT_EQ(bios_key_word(p.make, p.extended, p.shifts), keys.at(0)) << p.token;
  }
}

}  // namespace
}  // namespace emu
