#include "host/term/words.h"

#include <algorithm>

namespace host::term {
namespace {

constexpr int kMaxGap = 3;      // blanks between the words of one run
constexpr int kMinLetters = 2;  // letters or digits that make a run text

bool blank(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }
bool letter_or_digit(uint8_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// Ends the run being read at the cell before `end` (its blanks after the
// last character left out) and keeps it when it is text.
void end_run(WordRun* run, int last_char, int letters, std::vector<WordRun>* out) {
  if (run->glyphs.empty()) return;
  run->glyphs.resize(static_cast<size_t>(last_char - run->col + 1));
  if (letters >= kMinLetters) out->push_back(std::move(*run));
  *run = WordRun{};
}

}  // namespace

std::vector<WordRun> read_words(const GlyphReader& reader, const emu::Frame& frame, const TextGrid& grid) {
  std::vector<WordRun> runs;
  for (int row = 0; row < grid.rows; ++row) {
    WordRun run;
    int last_char = -1, letters = 0;
    for (int col = 0; col < grid.cols; ++col) {
      ReadGlyph g;
      const bool read = reader.read(frame, col, row, &g);
      if (read && !blank(g.code)) {
        if (run.glyphs.empty()) {
          run.row = row;
          run.col = col;
          letters = 0;
        }
        run.glyphs.push_back(g);
        last_char = col;
        letters += letter_or_digit(g.code);
        continue;
      }
      // A cell that is no character ends the run; so do more blanks than
      // words have between them.
      if (!run.glyphs.empty() && read && col - last_char <= kMaxGap) {
        run.glyphs.push_back(g);
        continue;
      }
      end_run(&run, last_char, letters, &runs);
    }
    end_run(&run, last_char, letters, &runs);
  }
  return runs;
}

void lay_words(std::vector<WordRun>* runs, int grid_cols, int grid_rows, const screen::Box& box, int width) {
  if (runs->empty() || grid_cols <= 0 || grid_rows <= 0 || box.empty()) {
    runs->clear();
    return;
  }
  // The rows: where each falls, then one a box row in order, pushed down
  // past the one before and up from the bottom.
  std::vector<int> grid_row, place;
  for (const WordRun& r : *runs)
    if (grid_row.empty() || grid_row.back() != r.row) grid_row.push_back(r.row);
  for (int g : grid_row) place.push_back(box.row + (2 * g + 1) * box.rows / (2 * grid_rows));
  for (size_t i = 1; i < place.size(); ++i) place[i] = std::max(place[i], place[i - 1] + 1);
  // Where there are more rows than the box has, the first ones stay (a
  // title is on top).
  if (static_cast<int>(place.size()) <= box.rows) {
    for (int i = static_cast<int>(place.size()) - 1, limit = box.row + box.rows - 1; i >= 0; --i) {
      place[static_cast<size_t>(i)] = std::min(place[static_cast<size_t>(i)], limit);
      limit = place[static_cast<size_t>(i)] - 1;
    }
  }
  std::vector<WordRun> laid;
  size_t first = 0;
  for (size_t i = 0; i < grid_row.size(); ++i) {
    size_t end = first;
    while (end < runs->size() && (*runs)[end].row == grid_row[i]) ++end;
    if (place[i] < box.row + box.rows) {
      int total = -1;
      for (size_t k = first; k < end; ++k) total += static_cast<int>((*runs)[k].glyphs.size()) + 1;
      const int lo = total <= box.cols ? box.col : 0, hi = total <= box.cols ? box.col + box.cols : width;
      std::vector<int> col;
      for (size_t k = first; k < end; ++k) {
        const WordRun& r = (*runs)[k];
        int c = std::max(box.col + r.col * box.cols / grid_cols, lo);
        if (!col.empty()) c = std::max(c, col.back() + static_cast<int>((*runs)[k - 1].glyphs.size()) + 1);
        col.push_back(c);
      }
      for (int k = static_cast<int>(end - first) - 1, limit = hi; k >= 0; --k) {
        const int len = static_cast<int>((*runs)[first + static_cast<size_t>(k)].glyphs.size());
        col[static_cast<size_t>(k)] = std::max(std::min(col[static_cast<size_t>(k)], limit - len), 0);
        limit = col[static_cast<size_t>(k)] - 1;
      }
      for (size_t k = first; k < end; ++k) {
        WordRun r = std::move((*runs)[k]);
        r.span_col = box.col + r.col * box.cols / grid_cols;
        r.span_cols = box.col + (r.col + static_cast<int>(r.glyphs.size())) * box.cols / grid_cols - r.span_col;
        r.row = place[i];
        r.col = col[k - first];
        laid.push_back(std::move(r));
      }
    }
    first = end;
  }
  *runs = std::move(laid);
}

}  // namespace host::term
