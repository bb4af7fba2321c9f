// Where the emulated monitor and keyboard meet the host: a terminal, or
// nothing (snapshots and scripts only).
#pragma once
#include <cstdint>
#include <optional>

#include "emu/frame.h"
#include "host/status_text.h"

namespace host {

class Display {
 public:
  virtual ~Display() = default;
  /// Shows the frame (only what changed since the last one needs sending).
  virtual void present(const emu::Frame& frame) = 0;
  /// A key word typed on the host keyboard; with block false returns at once.
  /// nullopt with block true: no key will ever come (input closed).
  virtual std::optional<uint16_t> read_key(bool block) = 0;
  /// True once no key will ever come, also for a read that does not wait
  /// (the window is closed).
  virtual bool input_ended() const { return false; }
  /// The program begins to wait: what it waits for, on which screen (before
  /// that screen's present()).
  virtual void status(const StatusInfo& /*info*/) {}
  /// The program waits on the clock: events, blinking and notices are
  /// looked after (keys typed stay for the program's next read).
  virtual void idle() {}
  /// The bell (teletype 07h).
  virtual void bell() = 0;
  /// Leaves full-screen use: the terminal as it was before.
  virtual void close() = 0;
};

}  // namespace host

#include <chrono>
#include <memory>
#include <string>

namespace host {

struct TerminalOptions {
  std::string graphics = "auto";  // auto, kitty, sixel, symbols
  std::string record_file;        // --record=FILE: typed keys written as a key script
  // How long the monitor's timing notice stays after a new signal.
  std::chrono::milliseconds notice_time{2000};
};

/// The terminal display on the controlling terminal, or nullptr with the
/// reason in *why when there is no usable terminal.
std::unique_ptr<Display> make_terminal_display(const TerminalOptions& options, std::string* why);

}  // namespace host
