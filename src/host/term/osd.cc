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
  // A column more on either side: a wide character the box cuts in half
  // goes while it shows, and comes back whole with the rest.
  saved_ = intersect(Box{inside.col - 1, inside.row, inside.cols + 2, inside.rows}, Box{0, 0, out.cols(), out.rows()});
  under_.clear();
  for (int r = 0; r < saved_.rows; ++r)
    for (int c = 0; c < saved_.cols; ++c) under_.push_back(out.wanted(saved_.col + c, saved_.row + r));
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
  for (int r = 0; r < saved_.rows; ++r)
    for (int c = 0; c < saved_.cols; ++c) out.set(saved_.col + c, saved_.row + r, under_[i++]);
  out.set_cursor(cursor_);
  shown_ = false;
  return true;
}

}  // namespace host::term
