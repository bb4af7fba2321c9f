// A text screen larger than the terminal: which part of it shows. The part
// follows what the user acts on (the cursor, the highlighted menu row, or
// the prompt) and otherwise stays where it is.
#pragma once
#include "emu/frame.h"

namespace host::term {

/// The cells of a text screen that must stay in view.
struct Focus {
  bool valid = false;
  int col = 0, row = 0, cols = 1, rows = 1;
  friend bool operator==(const Focus&, const Focus&) = default;
};

/// The cursor when it shows at words (a prompt it answers: letters, digits
/// or signs on its cell or up to three cells before it); else the
/// highlighted menu row (black on light grey); else the lowest row of words
/// (a prompt such as "Press any key"). A cursor left after a drawn pattern
/// is not followed.
Focus text_focus(const emu::Frame& frame);

/// The highlighted menu row (three or more cells black on light grey) of a
/// text screen: its first column and length, row -1 when there is none.
Focus highlighted_row(const emu::Frame& frame);

/// The first of `visible` lines out of `total` that shows, starting from
/// `offset` and moving as little as it must so that [first, first + count)
/// shows (its start when it is larger than the view).
int scroll_to_show(int offset, int visible, int total, int first, int count);

}  // namespace host::term
