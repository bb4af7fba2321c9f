// The emulated monitor's own on-screen display: the timing notice it shows
// for a moment when a new signal arrives, and the framed box it draws that
// notice (or "Out of range") in, on top of the picture's cells.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/frame.h"
#include "host/term/output.h"

namespace host::term {

/// A rectangle of terminal cells.
struct Box {
  int col = 0, row = 0, cols = 0, rows = 0;
  bool empty() const { return cols <= 0 || rows <= 0; }
  friend bool operator==(const Box&, const Box&) = default;
};

/// The cells both boxes cover (empty when none).
Box intersect(const Box& a, const Box& b);
/// The smallest box that holds both (an empty one adds nothing).
Box enclose(const Box& a, const Box& b);

/// The framed box that holds a line of `length` characters: three rows, the
/// text with two blanks on either side inside a single-line frame.
/// notice_box_top_right puts it one row below the top of `area` and two
/// columns in from its right; notice_box_centred in the middle of `area`.
Box notice_box_top_right(const Box& area, int length);
Box notice_box_centred(const Box& area, int length);

/// Draws `text` framed in `box` (from notice_box_*), white on dark grey.
void draw_notice(OutputLayer& out, const Box& box, const std::string& text);

/// When the timing notice shows: from the first frame of a new signal (the
/// mode, the resolution, interlace or the frequencies as the notice rounds
/// them) for a while, but not while the monitor cannot sync.
class TimingNotice {
 public:
  using Clock = std::chrono::steady_clock;

  /// How long the notice stays; zero shows none.
  void set_duration(Clock::duration d) { duration_ = d; }
  /// Notes the frame's signal at `now`; true when it is a new one.
  bool note(const emu::Frame& frame, Clock::time_point now);
  /// Takes the notice down once its time is up; true when it went just now.
  bool expire(Clock::time_point now);
  bool visible() const { return visible_; }
  const std::string& text() const { return text_; }
  /// When the notice goes; Clock::time_point::max() when none shows.
  Clock::time_point due() const { return visible_ ? until_ : Clock::time_point::max(); }

 private:
  Clock::duration duration_ = std::chrono::seconds(2);
  bool have_signal_ = false;
  uint16_t mode_ = 0;
  std::string text_;  // the notice, which is also what tells one signal from another
  bool visible_ = false;
  Clock::time_point until_{};
};

/// A box drawn over the output layer's cells that can be taken off again:
/// the cells (and cursor) it covers are kept and put back.
class Overlay {
 public:
  /// Draws `text` in `box` over what `out` shows now.
  void paint(OutputLayer& out, const Box& box, const std::string& text);
  /// Puts back what the box covered; false when none is drawn.
  bool remove(OutputLayer& out);
  /// Forgets the box without touching the cells (they were drawn anew).
  void forget() { shown_ = false; }
  bool shown() const { return shown_; }
  const Box& box() const { return box_; }

 private:
  bool shown_ = false;
  Box box_;
  std::vector<Cell> under_;
  CursorState cursor_;
};

}  // namespace host::term
