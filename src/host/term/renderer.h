// Frames into terminal bytes: the text cells, the notice for a terminal too
// small, pictures as symbols, kitty images or sixel, and the monitor's own
// notices over them. Touches no device: what flush() returns is what the
// terminal gets.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/frame.h"
#include "host/term/caps.h"
#include "host/term/glyphs.h"
#include "host/term/osd.h"
#include "host/term/output.h"
#include "host/term/symbols.h"
#include "host/term/viewport.h"

namespace host::term {

class Renderer {
 public:
  using PngEncoder = std::function<std::string(const emu::Frame&)>;
  using Clock = std::chrono::steady_clock;
  Renderer(const Caps& caps, PngEncoder png);

  /// How long the timing notice stays after a new signal; zero shows none.
  void set_notice_time(Clock::duration d) { timing_.set_duration(d); }

  /// The terminal's size in cells and pixels (0: unknown). Repaints all.
  void resize(int cols, int rows, int xpix = 0, int ypix = 0);
  /// Forgets what the terminal shows: the next flush repaints all.
  void invalidate();
  /// What the emulated monitor shows at `now`: the picture, the timing
  /// notice over it after a new signal, or "Out of range" in place of it;
  /// false when it is what it showed.
  bool show(const emu::Frame& frame, Clock::time_point now);
  /// Takes the timing notice down once its time is up; true when the
  /// screen changed.
  bool expire(Clock::time_point now);
  /// When the timing notice goes; Clock::time_point::max() when none shows.
  Clock::time_point notice_due() const { return timing_.due(); }
  /// Blinking characters shown (true) or hidden.
  void set_blink_phase(bool visible);
  /// True when the screen has characters that blink.
  bool has_blink() const { return has_blink_; }
  /// Appends the bytes that bring the terminal up to date; false when
  /// nothing changed.
  bool flush(std::string& out);

  /// The status line (UTF-8): on the terminal's last row when the screen
  /// leaves it spare, else in the terminal's title. While a text screen
  /// shows only in part, it ends with kPanHint.
  void set_status(const std::string& text);
  /// Moves the part of a text screen larger than the terminal that shows a
  /// quarter of the terminal that way (-1, 0 or 1 each); the view stays
  /// there until the screen changes. False when the screen shows
  /// whole that way: there is nothing to pan.
  bool pan(int dcols, int drows);
  /// True while only part of a text screen shows.
  bool partial_view() const;
  static constexpr const char* kPanHint = "Shift+arrows pan";
  /// True once the title was set: the terminal's own one was saved first
  /// and is to be put back at the end.
  bool title_saved() const { return title_saved_; }
  /// True once the cursor's shape was set.
  bool cursor_shape_set() const { return out_.cursor_shape_set(); }

  Graphics graphics() const { return caps_.graphics; }
  bool showing_picture() const { return picture_.valid; }

 private:
  void compose();
  void compose_text();
  void compose_picture();
  void compose_notice(int need_cols, int need_rows);
  void compose_out_of_range();
  // Blanks every cell but those of `keep`.
  void clear_cells(const Box& keep = Box{});
  // The status line on the last row, when there is one.
  void paint_status();
  // One-cell markers at the edges of the part shown where more is hidden.
  void paint_markers(bool above, bool below, bool left, bool right);
  // A character two columns wide: its full-width form, so that words read
  // as words, else the character and the half that carries its lines on.
  void put_double(int col, int row, const Cell& cell);
  // Glyphs of the BIOS's text over a symbols picture laid on its grid.
  void read_text(int left, int top, int wide);
  // The words of the BIOS's text over a symbols picture smaller than its
  // grid, each line whole at the row it falls on.
  void lay_words_over(const TextGrid& grid);
  // The reader of the frame's font.
  const GlyphReader& reader();
  // The timing notice over the emulated screen, when it shows.
  void paint_timing();
  void take_timing_down();
  // kitty: the placements that show the picture around the notice, or all
  // of it; sixel: the picture's piece under a notice taken down.
  void place_kitty(std::string& out);
  void patch_sixel(std::string& out);
  // The largest box of cells that keeps the picture's aspect.
  void picture_box(int* cols, int* rows) const;
  // The status line as shown: with the pan hint while part of a screen shows.
  std::string status_shown() const;
  // Picture commands as the terminal takes them (through tmux, wrapped).
  std::string wrap(const std::string& bytes) const;

  Caps caps_;
  PngEncoder png_;
  OutputLayer out_;
  SymbolCanvas symbols_;
  std::unique_ptr<GlyphReader> reader_;  // of the last picture's font
  int xpix_ = 0, ypix_ = 0;
  bool blink_visible_ = true;
  bool has_blink_ = false;

  emu::Frame frame_;
  bool have_frame_ = false;
  // The picture placed over the cells (kitty or sixel).
  struct Picture {
    bool valid = false;
    int col = 0, row = 0, cols = 0, rows = 0;
    std::string bytes;  // sent after the cells; empty once sent
    Box box() const { return Box{col, row, cols, rows}; }
  } picture_;
  bool picture_on_screen_ = false;  // a kitty or sixel picture is on the terminal
  uint32_t image_id_ = 1;
  bool notice_ = false;

  TimingNotice timing_;
  Overlay overlay_;
  Box screen_;                              // where the emulated screen shows (empty: a notice instead)
  Box kitty_hole_;                          // the cells the kitty placements leave free
  Box sixel_patch_;                         // the picture's cells to draw again
  int cell_width_ = 10, cell_height_ = 20;  // pixels of a cell, for sixel

  // The status line, and whether the layout leaves a row for it.
  std::u32string status_;
  std::string status_utf8_, title_sent_;
  bool status_row_ = false;
  bool title_saved_ = false;
  // The part of a text screen larger than the terminal that shows: its
  // first column and row, for screens of this size.
  int view_col_ = 0, view_row_ = 0, view_cols_ = 0, view_rows_ = 0;
  int shown_cols_ = 0, shown_rows_ = 0;  // how much of it shows (0: no text screen)
  bool panned_ = false;                  // the user moved the view on this screen
};

}  // namespace host::term
