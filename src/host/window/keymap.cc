/*
 * Translates SDL scancodes, which name key positions, into PC make codes and BIOS key words.
 * pc_key takes letters, digits and F1 to F10 by range and looks the rest up in two tables.
 * key_word builds on it, adding the modifier state before emu::bios_key_word makes the word. A key
 * found nowhere gives nullopt from both.
 */
#include "host/window/keymap.h"

#include <SDL2/SDL_keycode.h>

#include "emu/key_words.h"
#include "emu/us_keyboard.h"

namespace host::window {
namespace {

// The flag in the key separates keys that share a make code: Home and keypad 7 are both 47h, and
// only Home has it set.
struct Place {
  SDL_Scancode scancode;
  PcKey key;
};

// The keys whose make code the character table does not give.
// clang-format off
constexpr Place kPlaces[] = {
  {SDL_SCANCODE_ESCAPE, {0x01, false}},    {SDL_SCANCODE_BACKSPACE, {0x0E, false}},
  {SDL_SCANCODE_TAB, {0x0F, false}},       {SDL_SCANCODE_RETURN, {0x1C, false}},
  {SDL_SCANCODE_LCTRL, {0x1D, false}},     {SDL_SCANCODE_RCTRL, {0x1D, true}},
  {SDL_SCANCODE_LSHIFT, {0x2A, false}},    {SDL_SCANCODE_RSHIFT, {0x36, false}},
  {SDL_SCANCODE_LALT, {0x38, false}},      {SDL_SCANCODE_RALT, {0x38, true}},
  {SDL_SCANCODE_CAPSLOCK, {0x3A, false}},  {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, false}},
  {SDL_SCANCODE_SCROLLLOCK, {0x46, false}}, {SDL_SCANCODE_NONUSHASH, {0x2B, false}},
  {SDL_SCANCODE_NONUSBACKSLASH, {0x56, false}},
  {SDL_SCANCODE_F11, {0x57, false}},       {SDL_SCANCODE_F12, {0x58, false}},
  {SDL_SCANCODE_INSERT, {0x52, true}},     {SDL_SCANCODE_DELETE, {0x53, true}},
  {SDL_SCANCODE_HOME, {0x47, true}},       {SDL_SCANCODE_END, {0x4F, true}},
  {SDL_SCANCODE_PAGEUP, {0x49, true}},     {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
  {SDL_SCANCODE_UP, {0x48, true}},         {SDL_SCANCODE_DOWN, {0x50, true}},
  {SDL_SCANCODE_LEFT, {0x4B, true}},       {SDL_SCANCODE_RIGHT, {0x4D, true}},
  {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},  {SDL_SCANCODE_KP_MULTIPLY, {0x37, false}},
  {SDL_SCANCODE_KP_MINUS, {0x4A, false}},  {SDL_SCANCODE_KP_PLUS, {0x4E, false}},
  {SDL_SCANCODE_KP_ENTER, {0x1C, true}},   {SDL_SCANCODE_KP_PERIOD, {0x53, false}},
  {SDL_SCANCODE_KP_0, {0x52, false}},      {SDL_SCANCODE_KP_1, {0x4F, false}},
  {SDL_SCANCODE_KP_2, {0x50, false}},      {SDL_SCANCODE_KP_3, {0x51, false}},
  {SDL_SCANCODE_KP_4, {0x4B, false}},      {SDL_SCANCODE_KP_5, {0x4C, false}},
  {SDL_SCANCODE_KP_6, {0x4D, false}},      {SDL_SCANCODE_KP_7, {0x47, false}},
  {SDL_SCANCODE_KP_8, {0x48, false}},      {SDL_SCANCODE_KP_9, {0x49, false}},
};

// The main keys by the character they give unshifted on a US keyboard.
struct Printable {
  // Holds a character instead of a make code; pc_key gets the code from emu::scan_code_of, so it
  // isn't written down twice.
  SDL_Scancode scancode;
  char plain;
};
constexpr Printable kPrintables[] = {
  {SDL_SCANCODE_MINUS, '-'},      {SDL_SCANCODE_EQUALS, '='},     {SDL_SCANCODE_LEFTBRACKET, '['},
  {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_SEMICOLON, ';'},
  {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_GRAVE, '`'},      {SDL_SCANCODE_COMMA, ','},
  {SDL_SCANCODE_PERIOD, '.'},     {SDL_SCANCODE_SLASH, '/'},      {SDL_SCANCODE_SPACE, ' '},
};
// clang-format on

}  // namespace

std::optional<PcKey> pc_key(SDL_Scancode sc) {
  // Relies on SDL numbering the letters in alphabetical order: C is 2 past A and becomes 'c'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return PcKey{emu::scan_code_of(static_cast<char>('a' + (sc - SDL_SCANCODE_A))), false};
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return PcKey{emu::scan_code_of(static_cast<char>('1' + (sc - SDL_SCANCODE_1))), false};
  // Needs its own line because SDL places 0 after 9, while in the character set it comes before 1.
  if (sc == SDL_SCANCODE_0) return PcKey{emu::scan_code_of('0'), false};
  // F1 is 3Bh and F10 is 44h. F11 and F12 don't continue the run, which is why they are in the
  // table.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return PcKey{static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1)), false};
  for (const Printable& p : kPrintables)
    if (p.scancode == sc) return PcKey{emu::scan_code_of(p.plain), false};
  // No scancode is in both tables, so the order of the two searches doesn't affect the result.
  for (const Place& p : kPlaces)
    if (p.scancode == sc) return p.key;
  return std::nullopt;
}

std::optional<uint16_t> key_word(SDL_Scancode sc, uint16_t mods) {
  const std::optional<PcKey> key = pc_key(sc);
  if (!key) return std::nullopt;
  unsigned shifts = 0;
  // The SDL masks for Shift, Ctrl and Alt cover the left and the right key, so either one sets the
  // single flag. The Num and Caps bits tell that the lock is on, not that the key is held.
  if (mods & KMOD_SHIFT) shifts |= emu::kShiftDown;
  if (mods & KMOD_CTRL) shifts |= emu::kCtrlDown;
  if (mods & KMOD_ALT) shifts |= emu::kAltDown;
  if (mods & KMOD_NUM) shifts |= emu::kNumLockOn;
  if (mods & KMOD_CAPS) shifts |= emu::kCapsLockOn;
  return emu::bios_key_word(key->make, key->extended, shifts);
}

}  // namespace host::window
