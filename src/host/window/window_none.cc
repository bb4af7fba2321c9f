// The window display of a build without SDL2: there is none to open.
#include "host/window/window_display.h"

namespace host {

std::unique_ptr<Display> make_window_display(const WindowOptions&, std::string* why) {
  if (why) *why = "this vtu was built without SDL2, which draws the window";
  return nullptr;
}

// With no window to open, no graphical display counts: an automatic choice
// never falls to the window.
bool graphical_display_named() { return false; }

}  // namespace host
