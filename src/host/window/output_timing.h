// The exact timing on a real output (--exact-timing): while the window shows
// a test screen of an extended mode full screen, the output of the desktop
// under it is switched to the signal the emulated card sends in that mode
// (its Modeline, added to the output and selected through RandR), so that a
// monitor on that output receives the card's own timing. The output's own
// mode comes back whenever the window leaves such a screen, full screen or
// the run, however the run ends.
//
// A signal the output's monitor cannot take, by the ranges of its EDID, is
// not sent; without an EDID the machine's own monitor judges for it. Only
// --force-timing sends it all the same.
#pragma once
#include <memory>
#include <string>

#include "emu/edid.h"
#include "emu/frame.h"
#include "emu/modeline.h"
#include "host/screen/scaler.h"

namespace host::window {

using screen::Rect;

/// Whether the card's signal for a frame goes to the output.
struct TimingChoice {
  bool send = false;
  // The output's monitor cannot take the signal: the window shows the
  // "Out of range" screen in place of the picture (unless forced).
  bool monitor_refuses = false;
  bool forced = false;  // sent though the monitor cannot take it
  // Why it is not sent, or why it is sent only by force: "the monitor on
  // VGA-1 (DELL P992: H 30-54 kHz, V 50-120 Hz) cannot take it: H 56.8 kHz
  // above 54 kHz"; "" for a mode that is not an extended one.
  std::string why;
};

/// The controller's extended modes: 101h and up, and its own numbers for
/// them (54h-7Fh).
bool is_extended_mode(uint16_t mode);

/// The choice for `frame` and the card's signal `t` on the output `output`
/// whose monitor's EDID is `edid` (null: it gives none, and the machine's
/// monitor, which judged the frame, stands in for it).
TimingChoice choose_timing(const emu::Frame& frame, const emu::CardTiming& t, const std::string& output,
                           const std::shared_ptr<const emu::Edid>& edid, bool force);

/// The name the signal is added to the output under: "vtu_1024x768_105h".
std::string output_mode_name(const emu::Frame& frame);

/// An output of the desktop, switched and switched back.
class OutputTiming {
 public:
  virtual ~OutputTiming() = default;
  /// Takes the output that shows the point (x, y) of the desktop (else the
  /// first one that is on); false with the reason when there is none.
  /// Only while nothing is sent.
  virtual bool choose_output(int x, int y, std::string* why) = 0;
  /// "VGA-1", as xrandr names it.
  virtual const std::string& output_name() const = 0;
  /// Its monitor's EDID; null when it gives none or a bad one (edid_problem).
  virtual const std::shared_ptr<const emu::Edid>& output_edid() const = 0;
  virtual const std::string& edid_problem() const = 0;
  /// Adds `t` to the output as the mode `name` and selects it; the mode it
  /// had is kept to come back to. False with the reason when the X server
  /// refuses: the output then has its own mode again.
  virtual bool send(const emu::CardTiming& t, const std::string& name, std::string* why) = 0;
  /// The output's own mode again and the added mode gone; nothing when
  /// nothing was sent.
  virtual void restore() = 0;
  virtual bool switched() const = 0;
  /// Where the output shows the desktop now.
  virtual Rect area() const = 0;
  /// Moves and sizes the X window `xid` over area().
  virtual void cover(unsigned long xid) = 0;
};

/// The RandR connection of the desktop DISPLAY names; nullptr with the
/// reason when there is none (no X server, no RandR 1.2, or a vtu built
/// without libXrandr).
std::unique_ptr<OutputTiming> open_output_timing(std::string* why);

}  // namespace host::window
