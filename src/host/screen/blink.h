// Text-mode blinking as the card does it: the cursor every 16 frames (8 on,
// 8 off) and characters with attribute bit 7 every 32 frames (16 on, 16
// off), counted at the signal's vertical rate. The frame's picture shows
// both on; the hidden phases are painted over it here.
#pragma once
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "emu/frame.h"

namespace host::screen {

/// Whether anything on the frame blinks: the cursor, or a character with
/// attribute bit 7 while blinking is enabled.
bool frame_has_cursor(const emu::Frame& frame);
bool frame_has_blinking_chars(const emu::Frame& frame);

/// The two half periods at the frame's vertical rate (70 Hz when unknown).
std::chrono::microseconds cursor_half_period(const emu::Frame& frame);
std::chrono::microseconds char_half_period(const emu::Frame& frame);

/// The frame's picture with blinking characters hidden (!chars_on) and the
/// cursor hidden (!cursor_on), into `rgb`; the character under the cursor
/// comes from the frame's font. Returns the first and one past the last
/// picture row that differ from the frame's own picture (equal when none
/// does).
std::pair<int, int> paint_blink(const emu::Frame& frame, bool chars_on, bool cursor_on, std::vector<uint8_t>& rgb);

/// The picture rows of the cursor's character row, and of the rows holding
/// blinking characters: the rows a phase change touches.
std::pair<int, int> cursor_rows(const emu::Frame& frame);
std::pair<int, int> blinking_rows(const emu::Frame& frame);

/// The blink phases of the frame on the screen, as time goes by.
class BlinkClock {
 public:
  using Clock = std::chrono::steady_clock;

  /// `with_cursor`: the display draws the cursor (a terminal blinks its own).
  explicit BlinkClock(bool with_cursor = true) : with_cursor_(with_cursor) {}

  /// The frame now on the screen at `now`. `restart`: a new picture, which
  /// starts with everything shown; else the phases go on at its rates.
  void show(const emu::Frame& frame, bool restart, Clock::time_point now);
  /// Turns the phases due at `now`; the picture rows that changed (first ==
  /// second when none did).
  std::pair<int, int> advance(Clock::time_point now);
  bool chars_on() const { return chars_on_; }
  bool cursor_on() const { return cursor_on_; }
  /// When a phase turns next; Clock::time_point::max() when nothing blinks.
  Clock::time_point due() const;

 private:
  bool with_cursor_;
  bool cursor_ = false, chars_ = false;  // the frame has a cursor, blinking characters
  std::chrono::microseconds cursor_half_{}, chars_half_{};
  std::pair<int, int> cursor_rows_{}, chars_rows_{};
  int height_ = 0;
  bool chars_on_ = true, cursor_on_ = true;
  Clock::time_point next_cursor_{}, next_chars_{};
};

}  // namespace host::screen
