// The BIOS's words over a picture that the terminal shows smaller than its
// character grid: read from the picture's cells (glyphs.h), each line of
// words is laid over the scaled picture at the row its line falls on,
// whole, so that a title reads as text where the picture's cells would
// have made it a smudge.
#pragma once
#include <vector>

#include "host/screen/notice.h"
#include "host/term/glyphs.h"

namespace host::term {

/// One line of words on a row of the BIOS's grid: its first column and its
/// characters (the blanks between the words too).
struct WordRun {
  int row = 0, col = 0;
  std::vector<ReadGlyph> glyphs;
  // Once laid: the columns of the picture its cells were scaled to (the
  // smudge of the same words, to be blanked).
  int span_col = 0, span_cols = 0;
};

/// The runs of words on the grid: characters with blanks of at most three
/// cells between them, holding at least two letters or digits (a run of
/// lines and blocks alone is the picture's, not text).
std::vector<WordRun> read_words(const GlyphReader& reader, const emu::Frame& frame, const TextGrid& grid);

/// Places the runs of a grid of `grid_cols` x `grid_rows` over the picture
/// shown in `box`, in a terminal `width` columns wide: each grid row at the
/// box row it falls on, one grid row a box row, in their order (where
/// there are more than the box has rows, the last ones are dropped); each run at the column it falls on,
/// moved as little as it must to stay whole, in the box where the row's runs
/// fit in it, else in the terminal's width, and clear of the run before it.
/// Sets each run's row and col to its place in cells, and its span.
void lay_words(std::vector<WordRun>* runs, int grid_cols, int grid_rows, const screen::Box& box, int width);

}  // namespace host::term
