/*
 * Places and draws framed notices in the output layer's cells, times the timing notice, and takes
 * a drawn box off again. TimingNotice keeps just the text and its deadline and draws nothing;
 * Overlay::paint takes a text and a box, saves the covered cells and cursor, then calls
 * draw_notice. Overlay::remove writes the saved cells back, so cells redrawn under a shown box
 * need forget() instead, or stale ones return.
 */
#include "host/term/osd.h"

#include <algorithm>

#include "emu/monitor.h"

namespace host::term {
namespace {

constexpr emu::Rgb kNoticeInk{0xFF, 0xFF, 0xFF}, kNoticePaper{0x55, 0x55, 0x55};
constexpr int kPadding = 2;  // blanks between the frame and the text

int box_width(int length) { return length + 2 * kPadding + 2; }

}  // namespace

Box intersect(const Box& a, const Box& b) {
  int left = std::max(a.col, b.col), top = std::max(a.row, b.row);
  int right = std::min(a.col + a.cols, b.col + b.cols), bottom = std::min(a.row + a.rows, b.row + b.rows);
  // Boxes that merely touch share no cell: columns 0-9 and 10-19 give left = right = 10.
  if (right <= left || bottom <= top) return Box{};
  return Box{left, top, right - left, bottom - top};
}

Box enclose(const Box& a, const Box& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  int left = std::min(a.col, b.col), top = std::min(a.row, b.row);
  int right = std::max(a.col + a.cols, b.col + b.cols), bottom = std::max(a.row + a.rows, b.row + b.rows);
  return Box{left, top, right - left, bottom - top};
}

Box notice_box_top_right(const Box& area, int length) {
  int cols = box_width(length);
  // With 80 columns and 25 characters the box is 31 wide and starts at 80 - 31 - 2 = 47. One too
  // wide starts at the area's left edge and keeps its full width.
  return Box{std::max(area.col, area.col + area.cols - cols - 2), area.row + 1, cols, 3};
}

Box notice_box_centred(const Box& area, int length) {
  int cols = box_width(length);
  return Box{area.col + std::max(0, (area.cols - cols) / 2), area.row + std::max(0, (area.rows - 3) / 2), cols, 3};
}

void draw_notice(OutputLayer& out, const Box& box, const std::string& text) {
  auto put = [&](int c, int r, char32_t ch) { out.set(box.col + c, box.row + r, Cell{ch, kNoticeInk, kNoticePaper}); };
  const int right = box.cols - 1, bottom = box.rows - 1;
  for (int c = 1; c < right; ++c) {
    put(c, 0, U'─');
    put(c, bottom, U'─');
  }
  for (int r = 1; r < bottom; ++r) {
    put(0, r, U'│');
    put(right, r, U'│');
    for (int c = 1; c < right; ++c) put(c, r, U' ');
  }
  put(0, 0, U'┌');
  put(right, 0, U'┐');
  put(0, bottom, U'└');
  put(right, bottom, U'┘');
  // Text too long for the box may fill the right padding but stops before the frame.
  for (size_t k = 0; k < text.size() && 1 + kPadding + static_cast<int>(k) < right; ++k)
    put(1 + kPadding + static_cast<int>(k), box.rows / 2, static_cast<char32_t>(static_cast<unsigned char>(text[k])));
}

bool TimingNotice::note(const emu::Frame& frame, Clock::time_point now) {
  std::string text = emu::timing_notice(frame.width, frame.height, frame.timing);
  // The text holds rounded figures, so small drifts in timing don't restart the notice.
  if (have_signal_ && frame.mode == mode_ && text == text_) return false;
  have_signal_ = true;
  mode_ = frame.mode;
  text_ = std::move(text);
  visible_ = frame.in_range && duration_ > Clock::duration::zero();
  until_ = now + duration_;
  return true;
}

bool TimingNotice::expire(Clock::time_point now) {
  if (!visible_ || now < until_) return false;
  visible_ = false;
  return true;
}

void Overlay::paint(OutputLayer& out, const Box& box, const std::string& text) {
  // The old box must go first, or its cells would be saved as the picture beneath.
  if (shown_) remove(out);
  const Box inside = intersect(box, Box{0, 0, out.cols(), out.rows()});
  if (inside.empty()) return;
  box_ = inside;
  under_.clear();
  for (int r = 0; r < inside.rows; ++r)
    for (int c = 0; c < inside.cols; ++c) under_.push_back(out.wanted(inside.col + c, inside.row + r));
  cursor_ = out.cursor();
  draw_notice(out, box, text);
  // The copy is hidden while cursor_ keeps the original state for remove().
  CursorState cursor = cursor_;
  if (cursor.col >= inside.col && cursor.col < inside.col + inside.cols && cursor.row >= inside.row &&
      cursor.row < inside.row + inside.rows)
    cursor.visible = false;  // no cursor blinks in the box
  out.set_cursor(cursor);
  shown_ = true;
}

bool Overlay::remove(OutputLayer& out) {
  if (!shown_) return false;
  // Walks row by row, the order in which paint() filled under_.
  size_t i = 0;
  for (int r = 0; r < box_.rows; ++r)
    for (int c = 0; c < box_.cols; ++c) out.set(box_.col + c, box_.row + r, under_[i++]);
  out.set_cursor(cursor_);
  shown_ = false;
  return true;
}

}  // namespace host::term
