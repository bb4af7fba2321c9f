// The output layer: what the emulated screen shows against what the terminal
// shows, and the bytes that bring the terminal up to date.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "emu/frame.h"

namespace host::term {

enum class ColourDepth { kTrueColour, kCube256 };

struct Cell {
  char32_t ch = U' ';
  emu::Rgb fg{0xAA, 0xAA, 0xAA};
  emu::Rgb bg{0, 0, 0};
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The 256-colour palette index that stands for `c`, from the 6x6x6 cube
/// and the grey ramp only (16-255): terminal themes recolour 0-15. Nearest
/// in the OKLab space, where a colour keeps its hue: a colour with any
/// noticeable hue never turns grey, and one of another hue is another entry
/// wherever the palette has one near.
int nearest_256(emu::Rgb c);

/// A character that takes two cells (the full-width forms). The layer holds
/// kWideRight in the cell to its right; such a pair is set with set_wide.
constexpr bool is_wide(char32_t ch) {
  return ch == 0x3000 || (ch >= 0xFF01 && ch <= 0xFF5E) || (ch >= 0xFFE0 && ch <= 0xFFE6);
}
constexpr char32_t kWideRight = 0x10FFFF;  // the right half of a wide character: never sent
/// The full-width form of a character (printable ASCII, and the cent,
/// pound, yen and not signs), or 0 when it has none.
char32_t full_width(char32_t ch);

/// The cursor as the terminal should show it.
struct CursorState {
  int col = 0, row = 0;
  bool visible = false;
  bool block = false;  // a block cursor, else an underline
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

class OutputLayer {
 public:
  explicit OutputLayer(ColourDepth depth) : depth_(depth) {}

  /// The terminal's size in cells; everything is sent again on the next flush.
  void resize(int cols, int rows);
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  /// Forgets what the terminal shows (after a resume, a picture drawn over
  /// the cells, or a resize): the next flush repaints every cell.
  void invalidate();

  /// Sets the cell the emulated screen shows at (col, row); out of range is
  /// ignored. A cell set over half of a wide character blanks its other half,
  /// as a terminal does.
  void set(int col, int row, const Cell& cell) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
    const size_t i = static_cast<size_t>(row) * cols_ + col;
    Cell& c = want_[i];
    if (c == cell) return;
    // Wide characters and their halves are all from U+3000 up.
    if (cell.ch >= 0x3000 || c.ch >= 0x3000 || (col > 0 && want_[i - 1].ch >= 0x3000))
      return set_pair_aware(col, row, cell);
    c = cell;
    damage(row, col, col + 1);
  }
  /// A wide character at (col, row) and its right half at col + 1; where
  /// there is no col + 1, its narrow form.
  void set_wide(int col, int row, const Cell& cell);
  const Cell& wanted(int col, int row) const { return want_[static_cast<size_t>(row) * cols_ + col]; }
  void set_cursor(const CursorState& cursor) { cursor_ = cursor; }
  const CursorState& cursor() const { return cursor_; }
  /// Something else drew over these cells (a picture): the next flush
  /// writes them again, whatever the terminal was last sent.
  void redraw(int col, int row, int cols, int rows);
  /// Something else hid the terminal's cursor and moved it (a picture was drawn).
  void forget_position() {
    at_col_ = at_row_ = -1;
    shown_cursor_.visible = false;
  }

  /// Appends to `out` the bytes that make the terminal show the wanted cells
  /// and cursor: only changed cells, a cursor move only on a jump, colours
  /// only when they change. Returns true when anything was appended.
  bool flush(std::string& out);
  /// True once a cursor shape was sent.
  bool cursor_shape_set() const { return shape_set_; }

 private:
  struct Damage {
    int first = 0, last = 0;  // [first, last) columns that may differ
  };
  void damage(int row, int first, int last) {
    Damage& d = damage_[row];
    if (first < d.first) d.first = first;
    if (last > d.last) d.last = last;
  }
  void set_pair_aware(int col, int row, const Cell& cell);
  int colour_index(emu::Rgb c);
  void move_to(std::string& out, int col, int row);
  void colours(std::string& out, const Cell& cell);
  void put_colour(std::string& out, bool fg, emu::Rgb c);

  ColourDepth depth_;
  int cols_ = 0, rows_ = 0;
  std::vector<Cell> want_, shown_;
  std::vector<Damage> damage_;
  std::unordered_map<uint32_t, uint8_t> indices_;  // nearest_256, remembered
  CursorState cursor_, shown_cursor_;
  bool cursor_known_ = false;
  bool shape_set_ = false;
  bool first_paint_ = true;
  // What the terminal's drawing state is: cursor position and colours.
  int at_col_ = -1, at_row_ = -1;
  bool pen_known_ = false;
  emu::Rgb pen_fg_, pen_bg_;
};

}  // namespace host::term
