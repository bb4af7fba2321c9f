/*
 * Joins a frame's mode, size, timing and range verdict into one line, then adds the waiting mark
 * and the note, in that order.
 */
#include "host/window/title.h"

#include <cstdio>

#include "host/png.h"

namespace host::window {

std::string window_title(const emu::Frame& f, bool waiting_for_key, const std::string& note) {
  // snprintf rounds the rates, 48.36 to 48.4, and cuts text that would overrun the buffer.
  char timing[64];
  std::snprintf(timing, sizeof timing, "%.1f kHz / %.0f Hz%s", f.timing.horizontal_khz, f.timing.vertical_hz,
                f.timing.interlaced ? " interlaced" : "");
  std::string title = "vtu — mode " + mode_name(f.mode) + " " + std::to_string(f.width) + "x" +
                      std::to_string(f.height) + " — " + timing + " — " + f.monitor + " monitor: " +
                      (f.in_range ? "in range" : "out of range");
  if (waiting_for_key) title += " — waiting for a key";
  if (!note.empty()) title += " — " + note;
  return title;
}

}  // namespace host::window
