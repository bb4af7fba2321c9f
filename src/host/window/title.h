// The window's title: what a technician looks for at a glance.
#pragma once
#include <string>

#include "emu/frame.h"

namespace host::window {

/// "vtu — mode 105h 1024x768 — 48.4 kHz / 60 Hz — VESA monitor: in range",
/// then " — waiting for a key" while the program waits for one, then
/// " — " and `note` when there is one (a screenshot saved).
std::string window_title(const emu::Frame& frame, bool waiting_for_key, const std::string& note);

}  // namespace host::window
