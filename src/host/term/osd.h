// The emulated monitor's own on-screen display in the terminal: the framed
// box of its notices (host/screen/notice.h) in cells, on top of the
// picture's cells.
#pragma once
#include <string>
#include <vector>

#include "host/screen/notice.h"
#include "host/term/output.h"

namespace host::term {

using screen::Box;
using screen::TimingNotice;

/// Draws `text` framed in `box` (from screen::notice_box_*), white on dark
/// grey.
void draw_notice(OutputLayer& out, const Box& box, const std::string& text);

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
  Box box_, saved_;  // the box, and the cells kept of what it covers
  std::vector<Cell> under_;
  CursorState cursor_;
};

}  // namespace host::term
