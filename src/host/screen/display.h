// Where the emulated monitor and keyboard meet the host. Each display back end
// implements this, on the screen pipeline beside it (pixel_screen.h, notice.h,
// blink.h, pc_keys.h, status_text.h); the run holds at most one.
#pragma once
#include <cstdint>
#include <optional>

#include "emu/clock.h"
#include "emu/frame.h"
#include "emu/modeline.h"
#include "host/screen/status_text.h"

namespace host {

class Display {
 public:
  virtual ~Display() = default;
  /// Shows the frame (only what changed since the last one needs sending).
  virtual void present(const emu::Frame& frame) = 0;
  /// The exact signal the card sends for the frame presented next, told
  /// just before it by a display that wants_signal().
  virtual bool wants_signal() const { return false; }
  virtual void set_signal(const emu::CardTiming&) {}
  /// A key word typed on the host keyboard, waiting at most timeout_ms
  /// milliseconds for it (0 only looks, -1 waits for as long as it takes).
  /// nullopt: no key came in that time, or, with -1, none will ever come
  /// (the input has closed). The display keeps its own timed work (a notice
  /// that goes away, blinking) going while it waits.
  virtual std::optional<uint16_t> read_key(int timeout_ms) = 0;
  /// True once no key will ever come, also for a read that does not wait
  /// (the window is closed).
  virtual bool input_ended() const { return false; }
  /// True once the input ended because the user closed the display's
  /// window (not for a desktop without a keyboard).
  virtual bool closed_by_user() const { return false; }
  /// The bell (teletype 07h).
  virtual void bell() = 0;
  /// Leaves full-screen use: the terminal as it was before.
  virtual void close() = 0;
  /// What the status line tells: the signal, what the program waits for,
  /// an automatic run's place. Given as each wait begins.
  virtual void set_status(const StatusInfo&) {}
  /// Called again and again while the program waits on the clock, so that
  /// what changes with time (a countdown, blinking, a notice, the window's
  /// events) can change; keys typed stay for the program's next read.
  virtual void idle() {}
  /// How the real clock rests while the program waits on it (given the
  /// milliseconds until its seconds field turns), for a display that waits
  /// in its own way; empty: the clock's own rest.
  virtual emu::Clock::Rest clock_rest() { return {}; }
};

}  // namespace host
