/*
 * Decides how pictures can be drawn in the terminal: from environment variables, from a user's
 * option, or from the terminal's reply to a device attributes query. The first two set a graphics
 * kind together with graphics_known; the last only reports whether a reply lists sixel.
 */
#include "host/term/caps.h"

namespace host::term {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

Caps caps_from_environment(const Getenv& getenv) {
  // An unset variable reads as an empty string, so unset and empty count the same below.
  auto get = [&](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v ? std::string_view(v) : std::string_view();
  };
  Caps caps;
  std::string_view colorterm = get("COLORTERM"), term = get("TERM"), program = get("TERM_PROGRAM");
  caps.truecolour = colorterm == "truecolor" || colorterm == "24bit";
  caps.in_tmux = !get("TMUX").empty() || starts_with(term, "tmux") || starts_with(term, "screen");
  // This comes first because a shell inside tmux can inherit variables such as KITTY_WINDOW_ID
  // from the terminal around it.
  if (caps.in_tmux) {
    // tmux draws pictures only through passthrough, which is off unless
    // configured: symbols are what is known to work.
    caps.graphics = Graphics::kSymbols;
    caps.graphics_known = true;
  } else if (!get("KITTY_WINDOW_ID").empty() || term == "xterm-kitty" || program == "WezTerm" ||
             program == "ghostty" || term == "xterm-ghostty") {
    caps.graphics = Graphics::kKitty;
    caps.graphics_known = true;
  } else if (term == "mlterm" || starts_with(term, "foot") || term == "yaft-256color" ||
             program == "iTerm.app" || term.find("sixel") != std::string_view::npos) {
    caps.graphics = Graphics::kSixel;
    caps.graphics_known = true;
  } else if (term == "linux" || term == "dumb" || term.empty() || program == "vscode" ||
             program == "Apple_Terminal" || !get("VTE_VERSION").empty()) {
    caps.graphics = Graphics::kSymbols;
    caps.graphics_known = true;
  }
  return caps;
}

// "auto" and an empty option leave caps as they are, and so does an unknown word, which returns
// false.
bool apply_graphics_option(const std::string& option, Caps* caps) {
  if (option == "auto" || option.empty()) return true;
  if (option == "kitty") caps->graphics = Graphics::kKitty;
  else if (option == "sixel") caps->graphics = Graphics::kSixel;
  else if (option == "symbols") caps->graphics = Graphics::kSymbols;
  else return false;
  caps->graphics_known = true;
  return true;
}

bool device_attributes_have_sixel(std::string_view reply) {
  size_t start = reply.find("\x1b[?");
  if (start == std::string_view::npos) return false;
  size_t end = reply.find('c', start);
  if (end == std::string_view::npos) return false;
  std::string_view list = reply.substr(start + 3, end - start - 3);
  bool first = true;
  while (!list.empty()) {
    size_t semi = list.find(';');
    std::string_view item = list.substr(0, semi);
    // The first number is the terminal's class, not a feature: "ESC[?62;4c" has sixel, "ESC[?4c"
    // does not. Whole items are compared, so 14 or 42 does not match.
    if (!first && item == "4") return true;
    first = false;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

}  // namespace host::term
