/*
 * Turns SDL's modifier bits into plain flags, where either the left or the right key of a pair
 * counts, and leaves the lookup to the screen code.
 */
#include "host/window/keymap.h"

#include <SDL2/SDL_keycode.h>

#include "host/screen/pc_keys.h"

namespace host::window {

// SDL's scancodes are the USB keyboard usages.
std::optional<uint16_t> key_word(SDL_Scancode sc, uint16_t mods) {
  screen::Modifiers m;
  m.shift = mods & KMOD_SHIFT;
  m.ctrl = mods & KMOD_CTRL;
  m.alt = mods & KMOD_ALT;
  m.num_lock = mods & KMOD_NUM;
  m.caps_lock = mods & KMOD_CAPS;
  return screen::key_word(screen::pc_key_at_usage(static_cast<unsigned>(sc)), m);
}

}  // namespace host::window
