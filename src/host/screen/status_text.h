// The one line that tells what the emulated monitor shows and what the
// program waits for: the window's title, the terminal's status line and its
// title all show it.
//
//   vtu — mode 105h 1024x768 — 56.8 kHz / 70 Hz — VESA monitor: in range — waiting for a key
//   vtu — autotest 7/33 — 104h 1024x768 — 48.4 kHz / 60 Hz — in range — next in 3 s
//   vtu — mode 105h 1024x768 — 57.9 kHz / 72 Hz — DELL P992 monitor (H 30-54 kHz,
//       V 50-120 Hz): out of range (H 57.9 kHz above 54 kHz)
// A real monitor known by its EDID is shown with its ranges, and why it
// refuses a signal.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "emu/frame.h"
#include "emu/machine.h"

namespace host {

/// What the program is waiting for while its screen is shown.
enum class Awaiting : uint8_t { kNothing, kKey, kClock };

/// Everything the line is made from.
struct StatusInfo {
  using Clock = std::chrono::steady_clock;

  bool have_signal = false;  // false before the first frame
  uint16_t mode = 0x03;      // the mode the BIOS last set
  int width = 0, height = 0;
  emu::MonitorTiming timing;
  std::string monitor;         // the monitor's name ("VESA")
  std::string monitor_ranges;  // a monitor known by its EDID: its ranges; else ""
  bool in_range = true;
  std::string refusal;  // out of range, a monitor known by its EDID: the limit missed

  Awaiting awaiting = Awaiting::kNothing;
  // A clock wait: when the next screen comes (Clock::time_point{} unknown).
  Clock::time_point hold_until{};

  // An automatic test run: this screen's place among the modes it tests
  // (from 1); 0 when no automatic run is on or the screen is not one of them.
  int autotest_index = 0, autotest_count = 0;
};

/// The signal part of `info` from a frame the monitor shows.
void note_frame(const emu::Frame& frame, StatusInfo* info);

/// The whole seconds left of a clock hold at `now`, rounded up; -1 when
/// nothing is held by the clock or its end is unknown.
int hold_seconds_left(const StatusInfo& info, StatusInfo::Clock::time_point now);

/// The line at `now` (a countdown changes with it).
std::string status_text(const StatusInfo& info, StatusInfo::Clock::time_point now);

/// When the line next changes by itself (the countdown's next second);
/// Clock::time_point::max() when it does not.
StatusInfo::Clock::time_point status_changes_at(const StatusInfo& info, StatusInfo::Clock::time_point now);

}  // namespace host

namespace host {

/// The line in at most `width` characters: without its leading "vtu — ",
/// then without the monitor's ranges, then without the word "monitor",
/// then without the scan rates, then cut with "…".
std::string fit_status(const std::string& text, int width);

}  // namespace host
