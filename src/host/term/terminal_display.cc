// The terminal display: the emulated monitor live on the controlling terminal.
#include "host/display.h"

namespace host {

std::unique_ptr<Display> make_terminal_display(const TerminalOptions& options, std::string* why) {
  (void)options;
  if (why) *why = "the terminal display is not built yet";
  return nullptr;
}

}  // namespace host
