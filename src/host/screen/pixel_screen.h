// The emulated monitor as a display that draws pixels shows it (the window,
// a web page): the frame's picture scaled into a 4:3 area with black around
// it, the text mode's blinking, the timing notice over the picture after a
// new signal, "Out of range" in place of a picture the monitor cannot sync
// to, and the status line for the title. The back end only hands it frames
// and the time, draws where it says, and puts the pixels on its screen.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/frame.h"
#include "host/screen/blink.h"
#include "host/screen/notice.h"
#include "host/screen/scaler.h"
#include "host/screen/status_text.h"

namespace host::screen {

class PixelScreen {
 public:
  using Clock = std::chrono::steady_clock;

  /// `notice_time`: how long the timing notice stays after a new signal.
  explicit PixelScreen(Clock::duration notice_time) { notice_.set_duration(notice_time); }

  /// A frame of the program's at `now`; true when the canvas is to be drawn
  /// again (draw()): a new picture, or the same one on a new signal.
  bool present(const emu::Frame& frame, Clock::time_point now);

  /// What changed by itself by `now`: nothing, picture rows (draw_rows()),
  /// or all of it (draw()).
  struct Change {
    bool all = false;
    int first = 0, last = 0;  // picture rows, when not all
    bool any() const { return all || last > first; }
  };
  Change advance(Clock::time_point now);
  /// When something changes by itself next (the notice going, a blink
  /// phase, the status line's countdown); Clock::time_point::max() if never.
  Clock::time_point due(Clock::time_point now) const;

  /// Draws the whole canvas of `width` x `height` pixels (32-bit 0x00RRGGBB,
  /// rows `pitch` pixels apart): the picture in its 4:3 area, black around
  /// it; black alone before the first frame.
  void draw(uint32_t* canvas, int pitch, int width, int height);
  /// Draws picture rows [first, last) again on the canvas draw() drew last;
  /// returns the canvas pixels they cover.
  Rect draw_rows(uint32_t* canvas, int pitch, int first, int last);

  /// Where a real output takes the card's own signal (--exact-timing): its
  /// monitor cannot take the frame's, and "Out of range" shows in place of
  /// the picture; true when that changed.
  bool set_refused(bool refused) {
    const bool changed = refused != refused_;
    refused_ = refused;
    return changed;
  }
  /// The picture fills the whole canvas, as on a monitor on the card's own
  /// timing, every dot of which is one of the signal's; else its 4:3 area.
  void set_fill(bool fill) { fill_ = fill; }

  bool has_frame() const { return have_frame_; }
  const emu::Frame& frame() const { return frame_; }

  /// What the status line tells (given as each wait begins).
  void set_status(const StatusInfo& info) { status_ = info; }
  /// The key the program waited for is taken.
  void key_taken() { status_.awaiting = Awaiting::kNothing; }
  /// The status line at `now`, for the title.
  std::string title(Clock::time_point now);

 private:
  Rect draw_picture(uint32_t* canvas, int pitch, int first, int last);

  emu::Frame frame_;
  bool have_frame_ = false;
  TimingNotice notice_;
  BlinkClock blink_;
  StatusInfo status_;
  Rect area_;  // the picture's area on the canvas draw() drew last
  bool refused_ = false, fill_ = false;
  Scaler scaler_;
  std::vector<uint8_t> blinked_;
};

}  // namespace host::screen
