// What the terminal can show: colour depth and a picture protocol.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace host::term {

enum class Graphics { kSymbols, kKitty, kSixel };

struct Caps {
  bool truecolour = false;
  Graphics graphics = Graphics::kSymbols;
  bool graphics_known = false;  // false: the environment is silent, ask the terminal
  bool in_tmux = false;
};

using Getenv = std::function<const char*(const char*)>;

/// Reads TERM, COLORTERM, TERM_PROGRAM, KITTY_WINDOW_ID and TMUX.
Caps caps_from_environment(const Getenv& getenv);

/// Applies --graphics=auto|kitty|sixel|symbols; false for another word.
bool apply_graphics_option(const std::string& option, Caps* caps);

/// The terminal's primary device attributes reply (ESC [ ? 6x ; a ; b ... c)
/// lists attribute 4: sixel graphics.
bool device_attributes_have_sixel(std::string_view reply);

}  // namespace host::term
