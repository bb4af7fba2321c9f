#include "host/term/output.h"

#include <algorithm>
#include <cstdlib>

#include "host/core/cp437.h"

namespace host::term {
namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int distance(emu::Rgb a, int r, int g, int b) {
  int dr = a.r - r, dg = a.g - g, db = a.b - b;
  return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

int nearest_level(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  return best;
}

void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (len) out += buf[--len];
}

}  // namespace

int nearest_256(emu::Rgb c) {
  int ri = nearest_level(c.r), gi = nearest_level(c.g), bi = nearest_level(c.b);
  int best = 16 + 36 * ri + 6 * gi + bi;
  int best_d = distance(c, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  for (int i = 0; i < 24; ++i) {
    int v = 8 + 10 * i;
    int d = distance(c, v, v, v);
    if (d < best_d) {
      best_d = d;
      best = 232 + i;
    }
  }
  return best;
}

void OutputLayer::resize(int cols, int rows) {
  cols_ = cols < 0 ? 0 : cols;
  rows_ = rows < 0 ? 0 : rows;
  want_.assign(static_cast<size_t>(cols_) * rows_, Cell{});
  invalidate();
}

void OutputLayer::invalidate() {
  shown_.assign(want_.size(), Cell{});
  damage_.assign(rows_, Damage{0, cols_});
  at_col_ = at_row_ = -1;
  pen_known_ = false;
  cursor_known_ = false;
  first_paint_ = true;
}

void OutputLayer::redraw(int col, int row, int cols, int rows) {
  for (int r = std::max(row, 0); r < std::min(row + rows, rows_); ++r) {
    const int first = std::max(col, 0), last = std::min(col + cols, cols_);
    if (first >= last) continue;
    // No cell the layer sends holds U+0000: every one differs from this.
    for (int c = first; c < last; ++c) shown_[static_cast<size_t>(r) * cols_ + c] = Cell{U'\0', {}, {}};
    Damage& d = damage_[r];
    d.first = std::min(d.first, first);
    d.last = std::max(d.last, last);
  }
}

void OutputLayer::move_to(std::string& out, int col, int row) {
  if (col == at_col_ && row == at_row_) return;
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
  at_col_ = col;
  at_row_ = row;
}

void OutputLayer::put_colour(std::string& out, bool fg, emu::Rgb c) {
  if (depth_ == ColourDepth::kTrueColour) {
    out += fg ? "38;2;" : "48;2;";
    append_number(out, c.r);
    out += ';';
    append_number(out, c.g);
    out += ';';
    append_number(out, c.b);
  } else {
    out += fg ? "38;5;" : "48;5;";
    append_number(out, nearest_256(c));
  }
}

void OutputLayer::colours(std::string& out, const Cell& cell) {
  // A blank shows no foreground: the pen keeps the one it has.
  bool fg = !pen_known_ || (!(pen_fg_ == cell.fg) && cell.ch != U' ');
  bool bg = !pen_known_ || !(pen_bg_ == cell.bg);
  if (!fg && !bg) return;
  out += "\x1b[";
  if (fg) put_colour(out, true, cell.fg);
  if (fg && bg) out += ';';
  if (bg) put_colour(out, false, cell.bg);
  out += 'm';
  if (fg) pen_fg_ = cell.fg;
  pen_bg_ = cell.bg;
  pen_known_ = true;
}

bool OutputLayer::flush(std::string& out) {
  size_t start = out.size();
  bool drew = false;
  if (first_paint_) {
    // The terminal's own contents are unknown: one erase, in the colour
    // most cells want, makes every blank of that colour already right.
    Cell blank;
    if (!want_.empty()) blank.bg = want_.front().bg;
    out += "\x1b[?25l";
    drew = true;
    colours(out, blank);
    out += "\x1b[2J";
    for (Cell& c : shown_) c = Cell{U' ', pen_fg_, pen_bg_};
    first_paint_ = false;
  }
  for (int row = 0; row < rows_; ++row) {
    Damage& d = damage_[row];
    const size_t base = static_cast<size_t>(row) * cols_;
    for (int col = d.first; col < d.last; ++col) {
      const Cell& want = want_[base + col];
      Cell& shown = shown_[base + col];
      // A blank shows no foreground: only its background must match.
      if (shown == want || (want.ch == U' ' && shown.ch == U' ' && shown.bg == want.bg)) continue;
      if (!drew && shown_cursor_.visible) out += "\x1b[?25l";
      drew = true;
      move_to(out, col, row);
      colours(out, want);
      append_utf8(out, want.ch);
      shown = want;
      // Autowrap is off, but the last column leaves the cursor where
      // terminals disagree: forget where it is.
      at_col_ = col + 1 < cols_ ? col + 1 : -1;
    }
    d.first = cols_;
    d.last = 0;
  }
  bool cursor_changed = !cursor_known_ || !(cursor_ == shown_cursor_);
  if (drew || cursor_changed) {
    if (cursor_.visible) {
      if (!cursor_known_ || cursor_.block != shown_cursor_.block || !shown_cursor_.visible) {
        out += cursor_.block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor
        shape_set_ = true;
      }
      move_to(out, cursor_.col, cursor_.row);
      if (drew || !cursor_known_ || !shown_cursor_.visible) out += "\x1b[?25h";
    } else if (!drew && (!cursor_known_ || shown_cursor_.visible)) {
      out += "\x1b[?25l";
    }
    shown_cursor_ = cursor_;
    cursor_known_ = true;
  }
  return out.size() != start;
}

}  // namespace host::term
