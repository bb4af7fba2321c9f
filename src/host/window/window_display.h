// The window display: the emulated monitor in a window of the host's
// desktop (SDL2), with the PC keyboard behind it.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "host/screen/display.h"

namespace host {

struct WindowOptions {
  std::string record_file;     // --record=FILE: typed keys written as a key script
  std::string screenshot_dir;  // where Ctrl+F5 saves (the --snapshots folder, else ".")
  // How long the monitor's timing notice stays after a new signal.
  std::chrono::milliseconds notice_time{2000};
  // --exact-timing: the window opens full screen, and the output under it
  // takes the card's signal of each extended mode (output_timing.h);
  // --force-timing also one its monitor cannot take.
  bool exact_timing = false;
  bool force_timing = false;
};

/// The window display, or nullptr with the reason in *why when no window
/// can be opened (no graphical display).
std::unique_ptr<Display> make_window_display(const WindowOptions& options, std::string* why);

/// True when the environment names a graphical display (DISPLAY or
/// WAYLAND_DISPLAY set and not empty).
bool graphical_display_named();

}  // namespace host
