/*
 * Turns frames and the passing of time into canvas pixels. present() keeps a copy of the frame and
 * sets the notice and the blinking going; advance() then tells which of the two has changed the
 * display, and draw() or draw_rows() repaints that through the shared draw_picture(). draw() has
 * to come first on a canvas, and again after a change of its size, because it alone sets area_,
 * where draw_rows() puts its rows.
 */
#include "host/screen/pixel_screen.h"

#include <algorithm>

namespace host::screen {
namespace {

bool same_picture(const emu::Frame& a, const emu::Frame& b) {
  return a.rgb == b.rgb && a.width == b.width && a.height == b.height && a.in_range == b.in_range &&
         a.cells == b.cells && a.cursor_visible == b.cursor_visible && a.cursor_col == b.cursor_col &&
         a.cursor_row == b.cursor_row && a.blink_enabled == b.blink_enabled;
}

}  // namespace

bool PixelScreen::present(const emu::Frame& frame, Clock::time_point now) {
  // Done before the early return below, so that the status line hears of unchanged frames too.
  note_frame(frame, &status_);
  const bool new_signal = notice_.note(frame, now);
  const bool same = have_frame_ && same_picture(frame, frame_);
  if (same && !new_signal) return false;
  // A new picture starts its blink with everything shown.
  const bool restart = !have_frame_ || frame.mode != frame_.mode || !same;
  // Stored only after the comparisons above, which need the previous frame. With the same picture
  // and mode on new timings `restart` is false, and the blink is not started afresh.
  frame_ = frame;
  have_frame_ = true;
  blink_.show(frame_, restart, now);
  return true;
}

PixelScreen::Change PixelScreen::advance(Clock::time_point now) {
  Change change;
  if (!have_frame_) return change;
  // expire() reports the end of the notice once, so the caller has to act on this Change. The
  // blink clock is advanced as well, even when everything is to be redrawn.
  change.all = notice_.expire(now);
  const std::pair<int, int> rows = blink_.advance(now);
  change.first = rows.first;
  change.last = rows.second;
  return change;
}

PixelScreen::Clock::time_point PixelScreen::due(Clock::time_point now) const {
  Clock::time_point next = std::min(notice_.due(), status_changes_at(status_, now));
  if (have_frame_) next = std::min(next, blink_.due());
  return next;
}

std::string PixelScreen::title(Clock::time_point now) {
  // set_status() replaces the whole of status_, so the signal may be gone from it; the frame held
  // supplies it again.
  if (!status_.have_signal && have_frame_) note_frame(frame_, &status_);
  return status_text(status_, now);
}

void PixelScreen::draw(uint32_t* canvas, int pitch, int width, int height) {
  area_ = fill_ ? Rect{0, 0, width, height} : picture_rect(width, height);
  // Black around the 4:3 area; the area itself is drawn whole below.
  const bool picture = have_frame_ && frame_.width > 0 && frame_.height > 0;
  // Rows through the area are blackened only at its sides, as the picture overwrites the rest.
  for (int y = 0; y < height; ++y) {
    uint32_t* line = canvas + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    if (!picture || y < area_.y || y >= area_.y + area_.h) {
      std::fill_n(line, width, 0u);
    } else {
      std::fill_n(line, area_.x, 0u);
      std::fill(line + area_.x + area_.w, line + width, 0u);
    }
  }
  if (have_frame_) draw_picture(canvas, pitch, 0, frame_.height);
}

Rect PixelScreen::draw_rows(uint32_t* canvas, int pitch, int first, int last) {
  if (!have_frame_ || last <= first) return {};
  return draw_picture(canvas, pitch, first, last);
}

Rect PixelScreen::draw_picture(uint32_t* canvas, int pitch, int first, int last) {
  if (area_.w <= 0 || area_.h <= 0) return {};
  // The box is no part of the picture's rows, so `first` and `last` are ignored and the whole area
  // is repainted.
  if (!frame_.in_range || refused_) {
    draw_out_of_range(canvas, pitch, area_, frame_.timing, frame_.notice_font);
    return area_;
  }
  const size_t need = static_cast<size_t>(frame_.width) * static_cast<size_t>(frame_.height) * 3;
  if (frame_.width <= 0 || frame_.height <= 0 || frame_.rgb.size() < need) return {};
  const uint8_t* rgb = frame_.rgb.data();
  if (frame_.text && (!blink_.chars_on() || !blink_.cursor_on())) {
    paint_blink(frame_, blink_.chars_on(), blink_.cursor_on(), blinked_);
    rgb = blinked_.data();
  }
  const Rect rows = scaler_.scale(rgb, frame_.width, frame_.height, canvas, pitch, area_, first, last);
  // Drawn last, because the rows just scaled may run through the notice's box.
  if (notice_.visible()) draw_notice(canvas, pitch, area_, NoticePlace::kTopRight, notice_.text(), frame_.notice_font);
  return rows;
}

}  // namespace host::screen
