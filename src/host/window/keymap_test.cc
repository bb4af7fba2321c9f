/*
 * Runs key_word() over a table of single presses, each a scancode with a modifier state and the
 * word expected. In these words the low byte is the character, or zero when there is none, and the
 * high byte is a scan code: a gives 0x1E61, code 1Eh with letter 61h, while Alt+x gives 0x2D00.
 */
#include "host/window/keymap.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

namespace host::window {
namespace {

TEST(WindowKeys, HostKeysByPlaceAsThePcKeyboardsWords) {
  const struct {
    const char* what;
    SDL_Scancode sc;
    // Modifier bits name one side of the keyboard. Shift and Ctrl each appear in the table with
    // their left and right bits, so either side has to count.
    uint16_t mods;
    // nullopt means no word at all, unlike a word with a zero low byte such as F1's 0x3B00.
    std::optional<uint16_t> word;
  } cases[] = {
      {"a", SDL_SCANCODE_A, 0, 0x1E61},
      {"Shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
      {"CapsLock a", SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
      {"Ctrl+c", SDL_SCANCODE_C, KMOD_RCTRL, 0x2E03},
      {"Alt+x", SDL_SCANCODE_X, KMOD_LALT, 0x2D00},
      {"z", SDL_SCANCODE_Z, 0, 0x2C7A},
      {"1", SDL_SCANCODE_1, 0, 0x0231},
      {"Shift+0", SDL_SCANCODE_0, KMOD_RSHIFT, 0x0B29},
      {"Shift+/", SDL_SCANCODE_SLASH, KMOD_LSHIFT, 0x353F},
      {"Shift+;", SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT, 0x273A},
      {"\\", SDL_SCANCODE_BACKSLASH, 0, 0x2B5C},
      {"Space", SDL_SCANCODE_SPACE, 0, 0x3920},
      {"Esc", SDL_SCANCODE_ESCAPE, 0, 0x011B},
      {"Enter", SDL_SCANCODE_RETURN, 0, 0x1C0D},
      {"Backspace", SDL_SCANCODE_BACKSPACE, 0, 0x0E08},
      {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
      {"F1", SDL_SCANCODE_F1, 0, 0x3B00},
      {"F10", SDL_SCANCODE_F10, 0, 0x4400},
      {"Alt+F4", SDL_SCANCODE_F4, KMOD_LALT, 0x6B00},
      {"F11", SDL_SCANCODE_F11, 0, 0x8500},
      {"Ctrl+F12", SDL_SCANCODE_F12, KMOD_LCTRL, 0x8A00},
      {"Up", SDL_SCANCODE_UP, 0, 0x4800},
      {"Up, NumLock", SDL_SCANCODE_UP, KMOD_NUM, 0x4800},
      {"Ctrl+Right", SDL_SCANCODE_RIGHT, KMOD_LCTRL, 0x7400},
      {"PageDown", SDL_SCANCODE_PAGEDOWN, 0, 0x5100},
      {"Delete", SDL_SCANCODE_DELETE, 0, 0x5300},
      {"Keypad 7, NumLock", SDL_SCANCODE_KP_7, KMOD_NUM, 0x4737},
      {"Keypad 7", SDL_SCANCODE_KP_7, 0, 0x4700},
      {"Keypad Enter", SDL_SCANCODE_KP_ENTER, 0, 0x1C0D},
      {"Keypad /", SDL_SCANCODE_KP_DIVIDE, 0, 0x352F},
      {"Keypad -", SDL_SCANCODE_KP_MINUS, 0, 0x4A2D},
      {"Left Shift alone", SDL_SCANCODE_LSHIFT, 0, std::nullopt},
      {"a key no PC has", SDL_SCANCODE_AUDIOPLAY, 0, std::nullopt},
  };
  // A failed row does not stop the loop, so its label is printed to tell it apart.
  for (const auto& c : cases) EXPECT_EQ(key_word(c.sc, c.mods), c.word) << c.what;
}

}  // namespace
}  // namespace host::window
