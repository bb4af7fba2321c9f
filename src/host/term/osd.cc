#include "host/term/osd.h"

#include "host/core/cp437.h"

namespace host::term {

void draw_notice(OutputLayer& out, const Box& box, const std::string& text) {
  for (int r = 0; r < box.rows; ++r)
    for (int c = 0; c < box.cols; ++c)
      out.set(box.col + c, box.row + r,
              Cell{cp437_to_unicode(screen::notice_char(box, text, c, r)), screen::kNoticeInk, screen::kNoticePaper});
}

void Overlay::paint(OutputLayer& out, const Box& box, const std::string& text) {
  if (shown_) remove(out);
  const Box inside = intersect(box, Box{0, 0, out.cols(), out.rows()});
  if (inside.empty()) return;
  box_ = inside;
  under_.clear();
  for (int r = 0; r < inside.rows; ++r)
    for (int c = 0; c < inside.cols; ++c) under_.push_back(out.wanted(inside.col + c, inside.row + r));
  cursor_ = out.cursor();
  draw_notice(out, box, text);
  CursorState cursor = cursor_;
  if (cursor.col >= inside.col && cursor.col < inside.col + inside.cols && cursor.row >= inside.row &&
      cursor.row < inside.row + inside.rows)
    cursor.visible = false;  // no cursor blinks in the box
  out.set_cursor(cursor);
  shown_ = true;
}

bool Overlay::remove(OutputLayer& out) {
  if (!shown_) return false;
  size_t i = 0;
  for (int r = 0; r < box_.rows; ++r)
    for (int c = 0; c < box_.cols; ++c) out.set(box_.col + c, box_.row + r, under_[i++]);
  out.set_cursor(cursor_);
  shown_ = false;
  return true;
}

}  // namespace host::term
