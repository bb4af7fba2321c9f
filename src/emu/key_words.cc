/*
 * Turns a make code and shift state into a key word by asking one helper per group of keys in
 * turn: function keys, editing keys, keypad operators and Enter, control keys, then the main keys.
 * A helper returns nullopt both for a key outside its group and for a combination that gives no
 * word, and the first word found wins. Nothing is kept between calls, so the result depends on the
 * three arguments alone.
 */
#include "emu/key_words.h"

#include <string_view>

#include "emu/us_keyboard.h"

namespace emu {
namespace {

// The characters of the main keys without and with Shift, key by key; the
// scan codes come from the keyboard's table of printable characters.
constexpr std::string_view kPlain = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./ ";
// main_key reads both strings at one index, so they must keep the same length and order: index 1
// pairs '1' with '!'.
constexpr std::string_view kShifted = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>? ";

constexpr uint16_t word(unsigned scan, unsigned ch = 0) { return static_cast<uint16_t>(scan << 8 | ch); }

// The cursor and editing keys (also the keypad without NumLock).
struct EditKey {
  // `ctrl` and `alt` replace the make code in the high byte of the word; an `alt` of 0 marks a key
  // without an Alt word.
  uint8_t make, digit, ctrl, alt;
};
// clang-format off
constexpr EditKey kEditKeys[] = {
  {0x47, '7', 0x77, 0x97}, {0x48, '8', 0x8D, 0x98}, {0x49, '9', 0x84, 0x99},
  {0x4B, '4', 0x73, 0x9B}, {0x4C, '5', 0x8F, 0x00}, {0x4D, '6', 0x74, 0x9D},
  {0x4F, '1', 0x75, 0x9F}, {0x50, '2', 0x91, 0xA0}, {0x51, '3', 0x76, 0xA1},
  {0x52, '0', 0x92, 0xA2}, {0x53, '.', 0x93, 0xA3},
};
// clang-format on

std::optional<uint16_t> shifted_function_key(uint8_t make, unsigned shifts) {
  int n;  // 0 for F1
  if (make >= 0x3B && make <= 0x44) {
    n = make - 0x3B;
  } else if (make == 0x57 || make == 0x58) {
    // These two make codes do not follow on from F10's 0x44, so n is carried on from 10: 0x58
    // gives 11.
    n = 10 + make - 0x57;
  } else {
    return std::nullopt;
  }
  if (n >= 10) {
    const unsigned base = shifts & kAltDown ? 0x8B : shifts & kCtrlDown ? 0x89 : shifts & kShiftDown ? 0x87 : 0x85;
    return word(base + n - 10);
  }
  // Alt takes precedence over Ctrl, and Ctrl over Shift. Alt+F10 gives 0x68 + 9 = 0x71, the word
  // 0x7100.
  const unsigned base = shifts & kAltDown ? 0x68 : shifts & kCtrlDown ? 0x5E : shifts & kShiftDown ? 0x54 : 0x3B;
  return word(base + n);
}

std::optional<uint16_t> edit_key(uint8_t make, bool extended, unsigned shifts) {
  for (const EditKey& k : kEditKeys) {
    if (k.make != make) continue;
    if (shifts & kAltDown) {
      // Alt with keypad digits composes a character code: no word of its own.
      if (!extended || !k.alt) return std::nullopt;
      return word(k.alt);
    }
    if (shifts & kCtrlDown) return word(k.ctrl);
    // NumLock and Shift cancel out: either one alone gives the digit (0x4838 for keypad 8), both
    // or neither the cursor word 0x4800. Extended keys never give digits.
    const bool digits = !extended && (((shifts & kNumLockOn) != 0) != ((shifts & kShiftDown) != 0));
    if (digits) return word(make, k.digit);
    return word(make);
  }
  return std::nullopt;
}

std::optional<uint16_t> keypad_key(uint8_t make, bool extended, unsigned shifts) {
  struct Pad {
    uint8_t make;
    bool extended;
    char ch;
    uint8_t ctrl, alt;
  };
  static constexpr Pad kPads[] = {
      {0x37, false, '*', 0x96, 0x37},
      {0x4A, false, '-', 0x8E, 0x4A},
      {0x4E, false, '+', 0x90, 0x4E},
      {0x35, true, '/', 0x95, 0xA4},
  };
  for (const Pad& p : kPads) {
    if (p.make != make || p.extended != extended) continue;
    if (shifts & kAltDown) return word(p.alt);
    if (shifts & kCtrlDown) return word(p.ctrl);
    return word(make, static_cast<unsigned char>(p.ch));
  }
  // The main Enter has the same make code without the prefix and is left to control_key; the two
  // differ under Alt, 0xA600 here against 0x1C00 there.
  if (extended && make == 0x1C) {  // keypad Enter
    if (shifts & kAltDown) return word(0xA6);
    return word(0x1C, shifts & kCtrlDown ? 0x0A : 0x0D);
  }
  return std::nullopt;
}

// Esc, Backspace, Tab, Enter.
std::optional<uint16_t> control_key(uint8_t make, unsigned shifts) {
  const bool alt = shifts & kAltDown, ctrl = shifts & kCtrlDown, shift = shifts & kShiftDown;
  switch (make) {
    case 0x01: return alt ? word(0x01) : word(0x01, 0x1B);
    case 0x0E: return alt ? word(0x0E) : ctrl ? word(0x0E, 0x7F) : word(0x0E, 0x08);
    case 0x0F: return alt ? word(0xA5) : ctrl ? word(0x94) : shift ? word(0x0F) : word(0x0F, 0x09);
    case 0x1C: return alt ? word(0x1C) : ctrl ? word(0x1C, 0x0A) : word(0x1C, 0x0D);
    default: return std::nullopt;
  }
}

std::optional<uint16_t> main_key(uint8_t make, unsigned shifts) {
  for (size_t i = 0; i < kPlain.size(); ++i) {
    const char plain = kPlain[i];
    if (scan_code_of(plain) != make) continue;
    const bool letter = plain >= 'a' && plain <= 'z';
    // Tested before the shift state, so Space gives 0x3920 under Alt, Ctrl and Shift too.
    if (plain == ' ') return word(make, ' ');
    if (shifts & kAltDown) {
      // The digits 1 to 9 take the consecutive high bytes 0x78 to 0x80, and 0, - and = follow on
      // with 0x81 to 0x83.
      if (plain >= '1' && plain <= '9') return word(0x78 + plain - '1');
      if (plain == '0') return word(0x81);
      if (plain == '-') return word(0x82);
      if (plain == '=') return word(0x83);
      return word(make);
    }
    if (shifts & kCtrlDown) {
      // Letters map to control characters 1 to 26, so Ctrl+z gives 0x2C1A.
      if (letter) return word(make, plain - 'a' + 1);
      switch (plain) {
        case '[': return word(make, 0x1B);
        case '\\': return word(make, 0x1C);
        case ']': return word(make, 0x1D);
        case '6': return word(make, 0x1E);
        case '-': return word(make, 0x1F);
        // A character of 0 is still a word, 0x0300, unlike the nullopt of the default case.
        case '2': return word(make, 0x00);
        default: return std::nullopt;
      }
    }
    bool shifted = shifts & kShiftDown;
    // Caps Lock inverts Shift for letters only: with both on, the a key gives 'a' again, while 1
    // still gives '!'.
    if (letter && (shifts & kCapsLockOn)) shifted = !shifted;
    return word(make, static_cast<unsigned char>(shifted ? kShifted[i] : plain));
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> bios_key_word(uint8_t make, bool extended, unsigned shifts) {
  if (auto k = shifted_function_key(make, shifts)) return k;
  if (auto k = edit_key(make, extended, shifts)) return k;
  if (auto k = keypad_key(make, extended, shifts)) return k;
  // Past this point the helpers look at the make code alone, so an extended key must stop here or
  // it could be taken for the main key that shares its code.
  if (extended) return std::nullopt;
  if (auto k = control_key(make, shifts)) return k;
  return main_key(make, shifts);
}

}  // namespace emu
