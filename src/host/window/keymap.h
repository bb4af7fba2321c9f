// Keys of the host keyboard, by their position (SDL scancodes), as the
// PC keyboard's make codes.
#pragma once
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace host::window {

struct PcKey {
  uint8_t make = 0;
  bool extended = false;  // sent with an E0h prefix
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

/// The PC key at the place of `scancode`; nullopt for keys a PC has not.
std::optional<PcKey> pc_key(SDL_Scancode scancode);

/// The BIOS key word of a key press under SDL's modifier state `mods`
/// (Shift, Ctrl, Alt, NumLock, CapsLock); nullopt when it gives none.
std::optional<uint16_t> key_word(SDL_Scancode scancode, uint16_t mods);

}  // namespace host::window
