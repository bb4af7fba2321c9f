// The terminal display: its options, and the display on a given device and
// environment (make_terminal_display uses /dev/tty and the process's own).
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/screen/display.h"
#include "host/term/caps.h"

namespace host {

namespace term {
/// Whether the tmux around us hands pictures on to the terminal.
enum class Passthrough { kOn, kOff, kUnknown };
/// Asks the tmux server of this pane (its allow-passthrough option).
Passthrough tmux_passthrough();
/// Asks the tmux server of this pane whether its terminal draws direct
/// colours (the client's RGB feature); tmux answers no questions of its own.
bool tmux_truecolour();
}  // namespace term

struct TerminalOptions {
  std::string graphics = "auto";  // auto, kitty, sixel, symbols
  std::string record_file;        // --record=FILE: typed keys written as a key script
  // How long the monitor's timing notice stays after a new signal.
  std::chrono::milliseconds notice_time{2000};
  // Inside tmux: whether it passes pictures on, and whether its terminal
  // draws direct colours (tests answer for tmux).
  std::function<term::Passthrough()> tmux_passthrough;
  std::function<bool()> tmux_truecolour;
};

/// The terminal display on the controlling terminal, or nullptr with the
/// reason in *why when there is no usable terminal.
std::unique_ptr<Display> make_terminal_display(const TerminalOptions& options, std::string* why);

}  // namespace host

namespace host::term {

/// The terminal display on `device`, its abilities read through `getenv`
/// (and the terminfo entry of its TERM), else asked of the terminal; where
/// TERM is dumb or unset, the line display (line_display.h). nullptr with
/// the reason in *why when the device is no terminal, the record file
/// cannot be written, or --graphics names no method.
std::unique_ptr<Display> make_terminal_display_on(const std::string& device, const TerminalOptions& options,
                                                  const Getenv& getenv, std::string* why);

}  // namespace host::term
