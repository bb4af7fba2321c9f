// The keyboard BIOS's translation of a key press: the key's make code and
// the shift state into the key word int 16h 00h reports (scan code high,
// character low), as a US keyboard gives them.
#pragma once
#include <cstdint>
#include <optional>

namespace emu {

/// The shift state a key word depends on.
enum KeyShifts : unsigned {
  kShiftDown = 1,
  kCtrlDown = 2,
  kAltDown = 4,
  kNumLockOn = 8,
  kCapsLockOn = 16,
};

/// The key word of the key with make code `make` (scan code set 1);
/// `extended` for the keys sent with an E0h prefix (the cursor and editing
/// block between the main keys and the keypad, keypad Enter and keypad /).
/// nullopt for keys that give no word (the shift keys themselves, or a
/// combination the BIOS drops, such as Ctrl+1).
std::optional<uint16_t> bios_key_word(uint8_t make, bool extended, unsigned shifts);

}  // namespace emu
