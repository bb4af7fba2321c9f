#include "host/term/viewport.h"

#include <algorithm>
#include <cctype>

namespace host::term {
namespace {

constexpr uint8_t kHighlight = 0x70;  // black on light grey: the menus' chosen row
constexpr int kMinHighlight = 3;      // cells in a row that make a highlight bar
constexpr int kMinWord = 3;           // letters in a row that make a word
constexpr int kPromptGap = 3;         // blanks between a prompt and the cursor that answers it

uint16_t cell_at(const emu::Frame& f, int col, int row) {
  size_t i = static_cast<size_t>(row) * f.cols + col;
  return i < f.cells.size() ? f.cells[i] : 0x0720;
}

// The cursor waits for an answer where it stands on or just after words
// (letters, digits, signs); left where a pattern was drawn, it does not.
bool at_words(const emu::Frame& f, int col, int row) {
  for (int c = std::max(col - kPromptGap, 0); c <= col; ++c) {
    const uint16_t w = cell_at(f, c, row);
    const uint8_t ch = w & 0xFF, attr = w >> 8;
    if (ch > 0x20 && ch < 0x7F && (attr & 0x0F) != ((attr >> 4) & 0x07)) return true;
  }
  return false;
}

}  // namespace

Focus text_focus(const emu::Frame& f) {
  Focus focus;
  const bool cursor_shows = f.cursor_visible && !(f.cursor_start & 0x20) &&
                            (f.cursor_start & 0x1F) <= (f.cursor_end & 0x1F) && f.cursor_col >= 0 &&
                            f.cursor_col < f.cols && f.cursor_row >= 0 && f.cursor_row < f.rows;
  if (cursor_shows && at_words(f, f.cursor_col, f.cursor_row)) return Focus{true, f.cursor_col, f.cursor_row, 1, 1};
  if (Focus lit = highlighted_row(f); lit.valid) return lit;
  for (int r = f.rows - 1; r >= 0; --r) {
    int run = 0, first = -1, last = -1;
    for (int c = 0; c < f.cols; ++c) {
      uint16_t w = cell_at(f, c, r);
      uint8_t ch = w & 0xFF, attr = w >> 8;
      // Letters that show: not drawn in their background colour.
      const bool shows = (attr & 0x0F) != ((attr >> 4) & 0x07);
      bool letter = std::isalpha(ch) && shows;
      run = letter ? run + 1 : 0;
      if (letter && first < 0) first = c;
      // The words go on to their last sign ("continue...").
      if (first >= 0 && ch > 0x20 && ch < 0x7F && shows) last = c;
      if (run >= kMinWord) focus = Focus{true, first, r, last - first + 1, 1};
    }
    if (focus.valid) {
      focus.cols = last - focus.col + 1;
      return focus;
    }
  }
  return focus;
}

Focus highlighted_row(const emu::Frame& f) {
  for (int r = 0; r < f.rows; ++r) {
    int start = -1;
    for (int c = 0; c <= f.cols; ++c) {
      bool lit = c < f.cols && (cell_at(f, c, r) >> 8) == kHighlight;
      if (lit && start < 0) start = c;
      if (!lit && start >= 0) {
        if (c - start >= kMinHighlight) return Focus{true, start, r, c - start, 1};
        start = -1;
      }
    }
  }
  return Focus{false, 0, -1, 1, 1};
}

int scroll_to_show(int offset, int visible, int total, int first, int count) {
  if (visible >= total) return 0;
  count = std::max(count, 1);
  if (count > visible) count = visible;
  if (first < offset) offset = first;
  // Offset 0, 24 visible, first 24, count 1: 25 > 24, so the offset becomes 1.
  if (first + count > offset + visible) offset = first + count - visible;
  return std::clamp(offset, 0, total - visible);
}

}  // namespace host::term
