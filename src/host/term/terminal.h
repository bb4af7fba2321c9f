// The terminal display on a given device and environment: what
// make_terminal_display does with /dev/tty and the process's environment.
#pragma once
#include <memory>
#include <string>

#include "host/display.h"
#include "host/term/caps.h"

namespace host::term {

/// Whether the tmux around us hands pictures on to the terminal.
enum class Passthrough { kOn, kOff, kUnknown };
/// Asks the tmux server of this pane (its allow-passthrough option).
Passthrough tmux_passthrough();

/// The terminal display on `device`, its abilities read through `getenv`;
/// nullptr with the reason in *why when TERM is dumb or unset, the device is no terminal, the
/// record file cannot be written, or --graphics names no method.
std::unique_ptr<Display> make_terminal_display_on(const std::string& device, const TerminalOptions& options,
                                                  const Getenv& getenv, std::string* why);

}  // namespace host::term
