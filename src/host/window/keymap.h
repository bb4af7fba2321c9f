// Keys of the host keyboard as SDL reports them (scancodes, by position),
// as the PC keyboard's key words, through the shared table of key places.
#pragma once
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace host::window {

/// The BIOS key word of a key press under SDL's modifier state `mods`
/// (Shift, Ctrl, Alt, NumLock, CapsLock); nullopt when it gives none.
std::optional<uint16_t> key_word(SDL_Scancode scancode, uint16_t mods);

}  // namespace host::window
