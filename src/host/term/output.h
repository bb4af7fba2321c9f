// The output layer: what the emulated screen shows against what the terminal
// shows, and the bytes that bring the terminal up to date.
#pragma once
#include <cstdint>
#include <string>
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

/// The 256-colour palette index nearest to `c`, from the 6x6x6 cube and the
/// grey ramp only (16-255): terminal themes recolour 0-15.
int nearest_256(emu::Rgb c);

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

  /// Sets the cell the emulated screen shows at (col, row); out of range is ignored.
  void set(int col, int row, const Cell& cell) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
    Cell& c = want_[static_cast<size_t>(row) * cols_ + col];
    if (c == cell) return;
    c = cell;
    Damage& d = damage_[row];
    if (col < d.first) d.first = col;
    if (col >= d.last) d.last = col + 1;
  }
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
  void move_to(std::string& out, int col, int row);
  void colours(std::string& out, const Cell& cell);
  void put_colour(std::string& out, bool fg, emu::Rgb c);

  ColourDepth depth_;
  int cols_ = 0, rows_ = 0;
  std::vector<Cell> want_, shown_;
  std::vector<Damage> damage_;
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
