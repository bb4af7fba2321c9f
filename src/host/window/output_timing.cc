/*
 * Decides whether a frame's signal may go to a real output, and names the mode it is added as. The
 * checks run from mode to signal to monitor, and force overrides only the last.
 */
#include "host/window/output_timing.h"

#include "emu/monitor.h"
#include "host/core/mode_name.h"
#include "host/core/monitor_text.h"

namespace host::window {

bool is_extended_mode(uint16_t mode) { return mode >= 0x100 || (mode >= 0x54 && mode <= 0x7F); }

TimingChoice choose_timing(const emu::Frame& frame, const emu::CardTiming& t, const std::string& output,
                           const std::shared_ptr<const emu::Edid>& edid, bool force) {
  TimingChoice c;
  if (!is_extended_mode(frame.mode) || frame.text) return c;
  // Checked before the monitor and returned at once, so force cannot send such a signal;
  // monitor_refuses stays false here.
  if (const std::string wrong = t.out_of_order(); !wrong.empty()) {
    c.why = "its signal is no Modeline an X server takes (" + wrong + ")";
    return c;
  }
  std::string refusal;
  if (edid) {
    const emu::Monitor monitor(edid);
    if (!monitor.syncs_to(frame.timing))
      refusal = "its monitor (" + edid->name + ": " + monitor.describe_ranges() +
                ") cannot take it: " + refusal_reason(monitor, frame.timing);
  } else if (!frame.in_range) {
    refusal = output + " gives no EDID, and the machine's monitor (" + monitor_label(monitor_of(frame)) +
              ") cannot take it: " + emu::out_of_range_notice(frame.timing);
  }
  if (refusal.empty()) {
    c.send = true;
    return c;
  }
  c.why = refusal;
  // Stays set when forced, as does the reason, so a caller has to look at send or forced too.
  c.monitor_refuses = true;
  if (force) {
    c.send = true;
    c.forced = true;
  }
  return c;
}

std::string output_mode_name(const emu::Frame& frame) {
  return "vtu_" + std::to_string(frame.width) + "x" + std::to_string(frame.height) + "_" + mode_name(frame.mode);
}

}  // namespace host::window
