// What the terminal can show: colour depth and a picture protocol.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace host::term {

enum class Graphics { kSymbols, kKitty, kSixel };

struct Caps {
  bool truecolour = false;
  bool truecolour_known = false;  // false: nothing says whether, ask the terminal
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

/// A compiled terminfo entry (either format of term(5), with or without its
/// extended part) describes true colour: the Tc or RGB capability (RGB a
/// flag, a number or a string), setrgbf, or colors of 2^24.
bool terminfo_entry_has_truecolour(std::string_view entry);

/// The compiled terminfo entry of `term`, looked for where ncurses looks
/// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
/// /usr/share/terminfo; under the name's first letter or its hex code); ""
/// when there is none or the name is no plain file name.
std::string terminfo_entry(std::string_view term, const Getenv& getenv);

/// The questions that ask a terminal for true colour, sent before the
/// device attributes request whose reply ends the answers: XTGETTCAP for Tc
/// and RGB, and DECRQSS for the colours just set to a direct colour (the
/// pen is put back after).
extern const char kTruecolourQuestions[];

/// The terminal's replies to kTruecolourQuestions say true colour: a
/// XTGETTCAP that knows Tc or RGB, or a DECRQSS that gives the direct
/// colour back as it was set.
bool replies_say_truecolour(std::string_view replies);

}  // namespace host::term
