#include "host/term/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "emu/monitor.h"
#include "host/core/cp437.h"
#include "host/screen/status_text.h"
#include "host/term/glyphs.h"
#include "host/term/images.h"
#include "host/term/viewport.h"
#include "host/term/words.h"

namespace host::term {
namespace {

constexpr emu::Rgb kBlack{0, 0, 0};
constexpr int kMinPictureCols = 16, kMinPictureRows = 6;
// Smaller than this, a part of a text screen is too little to work with.
constexpr int kMinUsefulCols = 60, kMinUsefulRows = 20;
constexpr emu::Rgb kStatusInk{0, 0, 0}, kStatusPaper{0x00, 0xAA, 0xAA};
constexpr emu::Rgb kMarkerInk{0xFF, 0xFF, 0xFF}, kMarkerPaper{0x55, 0x55, 0x55};

std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 110 means 2, 1110 means 3, 11110 means 4. A stray
    // continuation byte gives 0; it, or a sequence cut off by the end, becomes one '?' and
    // decoding resumes at the next byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out += U'?';
      ++i;
      continue;
    }
    // The shift leaves only the lead byte's payload bits. For C3 A9, C3 & 1F is 3, and 3 << 6 |
    // 29h gives E9h.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

// The right half of a character shown two columns wide: lines and blocks
// that reach the cell's right edge go on into it; anything else is blank.
Cell right_half(const Cell& left) {
  Cell c = left;
  // clang-format off
  switch (left.ch) {
    case U'─': case U'┌': case U'└': case U'├': case U'┬': case U'┴': case U'┼':
    case U'╒': case U'╘': case U'╞': case U'╤': case U'╧': case U'╪': case U'╓': case U'╙':
    case U'╟': case U'╥': case U'╨': case U'╫':
      c.ch = U'─';
      break;
    case U'═': case U'╔': case U'╚': case U'╠': case U'╦': case U'╩': case U'╬':
      c.ch = U'═';
      break;
    // These glyphs reach the right edge, so the second column repeats them.
    case U'█': case U'▀': case U'▄': case U'░': case U'▒': case U'▓': case U'▐':
      break;
    case U'▌':
      c.ch = U' ';
      c.fg = c.bg;
      break;
    default:
      c.ch = U' ';
      c.fg = c.bg;
  }
  // clang-format on
  return c;
}

// The cell of a character and attribute word. A blinking character sets
// *blinks and shows only in the visible phase.
Cell text_cell(const emu::Frame& f, uint16_t word, bool blink_visible, bool* blinks) {
  // The low byte is the character, the high byte its attribute. With blinking on, the top
  // attribute bit means blink and leaves three bits for the background: 9F41h is a blinking 41h in
  // colour 15 on colour 1. With blinking off it is steady, on colour 9.
  uint8_t ch = word & 0xFF, attr = word >> 8;
  Cell cell;
  cell.ch = cp437_to_unicode(ch);
  cell.fg = f.text_colours[attr & 0x0F];
  cell.bg = f.text_colours[f.blink_enabled ? (attr >> 4) & 7 : attr >> 4];
  if (f.blink_enabled && (attr & 0x80)) {
    *blinks = true;
    if (!blink_visible) cell.fg = cell.bg;
  }
  if (cell.fg == cell.bg) cell.ch = U' ';  // nothing of the glyph shows
  // Gives blanks on one background a single form, so set() sees them as equal and records no
  // damage.
  if (cell.ch == U' ') cell.fg = cell.bg;
  return cell;
}

bool same_text(const emu::Frame& a, const emu::Frame& b) {
  return a.cols == b.cols && a.rows == b.rows && a.cells == b.cells && a.cursor_col == b.cursor_col &&
         a.cursor_row == b.cursor_row && a.cursor_visible == b.cursor_visible && a.cursor_start == b.cursor_start &&
         a.cursor_end == b.cursor_end && a.char_height == b.char_height && a.blink_enabled == b.blink_enabled &&
         a.text_colours == b.text_colours;
}

// The pixel aspect counts because it changes the size of the box the picture fills, even when the
// pixels are the same.
bool same_picture(const emu::Frame& a, const emu::Frame& b) {
  return a.width == b.width && a.height == b.height && a.pixel_aspect == b.pixel_aspect && a.rgb == b.rgb;
}

}  // namespace

Renderer::Renderer(const Caps& caps, PngEncoder png)
    : caps_(caps), png_(std::move(png)), out_(caps.truecolour ? ColourDepth::kTrueColour : ColourDepth::kCube256) {
  // Kitty pictures are sent as PNG. Falling back to symbols here lets compose_picture() call png_
  // without testing it.
  if (caps_.graphics == Graphics::kKitty && !png_) caps_.graphics = Graphics::kSymbols;
}

// The pixel size must be stored before compose(), which derives the picture's box and its
// resolution from it. Zero means unknown and selects default cell proportions.
void Renderer::resize(int cols, int rows, int xpix, int ypix) {
  out_.resize(cols, rows);
  xpix_ = xpix;
  ypix_ = ypix;
  compose();
}

void Renderer::invalidate() {
  out_.invalidate();
  // After a stop the terminal has its own title back: save it again.
  title_sent_.clear();
  title_saved_ = false;
  // Resetting out_ restores only cells; composing again also rebuilds the picture's bytes.
  compose();
}

bool Renderer::show(const emu::Frame& frame, Clock::time_point now) {
  const bool same =
      have_frame_ && frame.text == frame_.text && (frame.text ? same_text(frame, frame_) : same_picture(frame, frame_));
  const bool range_changed = have_frame_ && frame.in_range != frame_.in_range;
  const bool new_signal = timing_.note(frame, now);
  if (same && !range_changed && !new_signal) return false;
  const bool was_shown = have_frame_;
  // A new screen is followed again, wherever the user panned the last.
  if (!same) panned_ = false;
  frame_ = frame;
  have_frame_ = true;
  // Out of range, what the signal carries does not show.
  if (was_shown && !frame.in_range && !range_changed && !new_signal) return false;
  if (same && !range_changed && frame.in_range) {
    // The same picture on a new signal: only the notice changes.
    take_timing_down();
    paint_timing();
    return true;
  }
  compose();
  return true;
}

bool Renderer::expire(Clock::time_point now) {
  if (!timing_.expire(now)) return false;
  // Read before the notice is removed: the result tells whether anything visible changed, not
  // merely that the time ran out.
  const bool shown = overlay_.shown();
  take_timing_down();
  return shown;
}

void Renderer::set_blink_phase(bool visible) {
  if (visible == blink_visible_) return;
  // Stored even when nothing is redrawn, so the next layout starts in the right phase. Only a text
  // screen with a blinking character needs repainting now, and a size notice must not be
  // overwritten by text.
  blink_visible_ = visible;
  if (have_frame_ && frame_.text && has_blink_ && !notice_) {
    overlay_.forget();  // every cell is drawn anew
    compose_text();
    paint_timing();
  }
}

void Renderer::paint_timing() {
  // screen_ is empty while a size or out-of-range notice is up, so no timing notice is drawn over
  // those.
  if (!timing_.visible() || screen_.empty()) return;
  const std::string& text = timing_.text();
  overlay_.paint(out_, notice_box_top_right(screen_, static_cast<int>(text.size())), text);
}

void Renderer::take_timing_down() {
  // Taken before the removal because the patch below is computed from it.
  const Box covered = overlay_.box();
  if (!overlay_.remove(out_)) return;
  // A sixel on the terminal lost the cells the notice took: they are drawn
  // again from the picture. A picture not yet sent needs no piece.
  if (caps_.graphics != Graphics::kSixel || !picture_.valid || !picture_on_screen_ || !picture_.bytes.empty()) return;
  // Grows one rectangle over all pieces lost so far, clipped to the picture.
  sixel_patch_ = enclose(sixel_patch_, intersect(covered, picture_.box()));
}

// Blanks everything outside `keep`; an empty box keeps nothing. Sparing the kept cells avoids
// marking them as damaged just before they are set.
void Renderer::clear_cells(const Box& keep) {
  Cell blank{U' ', kBlack, kBlack};
  for (int r = 0; r < out_.rows(); ++r)
    for (int c = 0; c < out_.cols(); ++c)
      if (r < keep.row || r >= keep.row + keep.rows || c < keep.col || c >= keep.col + keep.cols) out_.set(c, r, blank);
}

void Renderer::compose() {
  shown_cols_ = shown_rows_ = 0;
  picture_ = Picture{};
  notice_ = false;
  has_blink_ = false;
  overlay_.forget();  // every cell is drawn anew
  screen_ = Box{};
  sixel_patch_ = Box{};
  status_row_ = false;
  if (!have_frame_ || out_.cols() <= 0 || out_.rows() <= 0) return;
  if (!frame_.in_range) {
    compose_out_of_range();
  } else if (frame_.text) {
    const bool fits = out_.cols() >= frame_.cols && out_.rows() >= frame_.rows;
    if (!fits &&
        (out_.cols() < std::min(frame_.cols, kMinUsefulCols) || out_.rows() < std::min(frame_.rows, kMinUsefulRows))) {
      compose_notice(std::min(frame_.cols, kMinUsefulCols), std::min(frame_.rows, kMinUsefulRows));
    } else {
      compose_text();
    }
  } else if (out_.cols() < kMinPictureCols || out_.rows() < kMinPictureRows) {
    compose_notice(kMinPictureCols, kMinPictureRows);
  } else {
    compose_picture();
  }
  paint_status();
  paint_timing();
}

bool Renderer::pan(int dcols, int drows) {
  if (!have_frame_ || !frame_.text || !frame_.in_range || notice_ || view_cols_ <= 0) return false;
  // Only a way the screen goes on beyond the terminal pans; another is the
  // arrow key's own.
  if ((dcols && shown_cols_ >= frame_.cols) || (drows && shown_rows_ >= frame_.rows)) return false;
  const int col = std::clamp(view_col_ + dcols * std::max(shown_cols_ / 4, 1), 0, frame_.cols - shown_cols_);
  const int row = std::clamp(view_row_ + drows * std::max(shown_rows_ / 4, 1), 0, frame_.rows - shown_rows_);
  if (col != view_col_ || row != view_row_) {
    view_col_ = col;
    view_row_ = row;
    panned_ = true;
    compose();
  }
  return true;
}

bool Renderer::partial_view() const {
  return have_frame_ && frame_.text && frame_.in_range && !notice_ && view_cols_ > 0 &&
         (shown_cols_ < frame_.cols || shown_rows_ < frame_.rows);
}

std::string Renderer::status_shown() const {
  if (status_utf8_.empty() || !partial_view()) return status_utf8_;
  return status_utf8_ + " \u2014 " + kPanHint;
}

void Renderer::set_status(const std::string& text) {
  if (text == status_utf8_) return;
  const bool had = !status_.empty();
  status_utf8_ = text;
  status_ = decode_utf8(text);
  // Only a change between empty and not empty alters the layout; other text is repainted in place.
  if (had != !status_.empty()) {
    compose();  // the layout gains or loses the row
    return;
  }
  paint_status();
}

void Renderer::paint_status() {
  if (!status_row_ || out_.rows() <= 0) return;
  const int row = out_.rows() - 1;
  const std::u32string text = decode_utf8(fit_status(status_shown(), out_.cols() - 1));
  // One blank before the text, as a terminal's own status bars have.
  for (int c = 0; c < out_.cols(); ++c) {
    const int k = c - 1;
    char32_t ch = k >= 0 && k < static_cast<int>(text.size()) ? text[static_cast<size_t>(k)] : U' ';
    out_.set(c, row, Cell{ch, kStatusInk, kStatusPaper});
  }
}

// Draws arrows over the edge cells on the sides where the emulated screen continues. It must
// follow the text, which would overwrite them. In a one-row box the up, down and right arrows
// share a cell and the last one drawn stays.
void Renderer::paint_markers(bool above, bool below, bool left, bool right) {
  const Box& b = screen_;
  if (b.empty()) return;
  auto mark = [&](int col, int row, char32_t ch) { out_.set(col, row, Cell{ch, kMarkerInk, kMarkerPaper}); };
  if (above) mark(b.col + b.cols - 1, b.row, U'▲');
  if (below) mark(b.col + b.cols - 1, b.row + b.rows - 1, U'▼');
  if (left) mark(b.col, b.row + b.rows / 2, U'◀');
  if (right) mark(b.col + b.cols - 1, b.row + b.rows / 2, U'▶');
}

// A monitor that cannot sync shows its own notice on a black screen.
void Renderer::compose_out_of_range() {
  clear_cells();
  // The row is given up on a terminal of four rows or fewer.
  status_row_ = !status_.empty() && out_.rows() > 4;
  const std::string text = emu::out_of_range_notice(frame_.timing);
  draw_notice(out_, notice_box_centred(Box{0, 0, out_.cols(), out_.rows()}, static_cast<int>(text.size())), text);
  // A default state is invisible, so the cursor is hidden.
  out_.set_cursor(CursorState{});
}

void Renderer::compose_notice(int need_cols, int need_rows) {
  // Keeps set_blink_phase() from drawing the text screen over the notice.
  notice_ = true;
  clear_cells();
  const std::string lines[] = {
      "The terminal is " + std::to_string(out_.cols()) + "x" + std::to_string(out_.rows()) + " cells;",
      "this screen needs " + std::to_string(need_cols) + "x" + std::to_string(need_rows) + ".",
      "Enlarge the window to see it.",
  };
  // Centres the three lines, with 0 as the least offset. On a terminal too small for them, set()
  // ignores the cells that fall outside.
  int top = std::max(0, (out_.rows() - 3) / 2);
  for (int i = 0; i < 3; ++i) {
    int left = std::max(0, (out_.cols() - static_cast<int>(lines[i].size())) / 2);
    for (size_t k = 0; k < lines[i].size(); ++k)
      out_.set(left + static_cast<int>(k), top + i, Cell{static_cast<char32_t>(lines[i][k]), {255, 255, 255}, kBlack});
  }
  out_.set_cursor(CursorState{});
}

void Renderer::compose_text() {
  const emu::Frame& f = frame_;
  // A 40-column screen fills the monitor's width: two columns a character
  // where the terminal has them.
  const int wide = f.cols <= 40 && out_.cols() >= 2 * f.cols ? 2 : 1;
  status_row_ = !status_.empty() && out_.rows() > f.rows;
  const int avail_rows = out_.rows() - (status_row_ ? 1 : 0);
  const int vis_cols = std::min(f.cols, out_.cols() / wide), vis_rows = std::min(f.rows, avail_rows);
  if (f.cols != view_cols_ || f.rows != view_rows_) {
    view_cols_ = f.cols;
    view_rows_ = f.rows;
    view_col_ = view_row_ = 0;
    panned_ = false;
  }
  shown_cols_ = vis_cols;
  shown_rows_ = vis_rows;
  const Focus focus = text_focus(f);
  if (panned_) {
    view_col_ = std::clamp(view_col_, 0, f.cols - vis_cols);
    view_row_ = std::clamp(view_row_, 0, f.rows - vis_rows);
  } else if (focus.valid) {
    view_col_ = scroll_to_show(view_col_, vis_cols, f.cols, focus.col, focus.cols);
    view_row_ = scroll_to_show(view_row_, vis_rows, f.rows, focus.row, focus.rows);
  } else {
    view_col_ = scroll_to_show(view_col_, vis_cols, f.cols, view_col_, 1);
    view_row_ = scroll_to_show(view_row_, vis_rows, f.rows, view_row_, 1);
  }
  const int left = (out_.cols() - vis_cols * wide) / 2, top = (avail_rows - vis_rows) / 2;
  screen_ = Box{left, top, vis_cols * wide, vis_rows};
  clear_cells(screen_);
  has_blink_ = false;
  for (int vr = 0; vr < vis_rows; ++vr) {
    const int r = view_row_ + vr;
    for (int vc = 0; vc < vis_cols; ++vc) {
      const int c = view_col_ + vc;
      size_t i = static_cast<size_t>(r) * f.cols + c;
      const Cell cell = text_cell(f, i < f.cells.size() ? f.cells[i] : 0x0720, blink_visible_, &has_blink_);
      if (wide == 2)
        put_double(left + vc * wide, top + vr, cell);
      else
        out_.set(left + vc, top + vr, cell);
    }
  }
  paint_markers(view_row_ > 0, view_row_ + vis_rows<f.rows, view_col_> 0, view_col_ + vis_cols < f.cols);
  CursorState cursor;
  // Cursor start 20h (bit 5) switches the cursor off; so does a start below the end line.
  const int cc = f.cursor_col - view_col_, cr = f.cursor_row - view_row_;
  cursor.visible = f.cursor_visible && !(f.cursor_start & 0x20) && (f.cursor_start & 0x1F) <= (f.cursor_end & 0x1F) &&
                   cc >= 0 && cc < vis_cols && cr >= 0 && cr < vis_rows;
  int lines = (f.cursor_end & 0x1F) - (f.cursor_start & 0x1F) + 1;
  cursor.block = lines * 2 >= std::max(f.char_height, 2);
  cursor.col = left + cc * wide;
  cursor.row = top + cr;
  out_.set_cursor(cursor);
}

void Renderer::picture_box(int* cols, int* rows) const {
  const emu::Frame& f = frame_;
  double aspect = f.pixel_aspect > 0 && f.height > 0 ? f.width / (f.height * f.pixel_aspect) : 4.0 / 3.0;
  if (!(aspect > 0.2 && aspect < 5)) aspect = 4.0 / 3.0;
  double cell = 2.0;  // cell height / cell width
  if (xpix_ > 0 && ypix_ > 0)
    cell = (static_cast<double>(ypix_) / out_.rows()) / (static_cast<double>(xpix_) / out_.cols());
  // The status line takes the last row; without it a sixel must stay off
  // that row too, or the terminal scrolls.
  int avail_rows = out_.rows() - (status_row_ || caps_.graphics == Graphics::kSixel ? 1 : 0);
  int h = avail_rows;
  int w = static_cast<int>(std::lround(aspect * h * cell));
  if (w > out_.cols()) {
    w = out_.cols();
    h = static_cast<int>(std::lround(w / (aspect * cell)));
  }
  *cols = std::clamp(w, 1, out_.cols());
  *rows = std::clamp(h, 1, avail_rows);
}

void Renderer::compose_picture() {
  const emu::Frame& f = frame_;
  // Symbols: where the terminal holds the BIOS's character grid, one cell a
  // character cell (two for 40 columns), so that its text can be read; the
  // status line gives way to the title when the grid needs every row.
  const TextGrid grid = caps_.graphics == Graphics::kSymbols ? text_grid(f) : TextGrid{};
  int wide = 0;
  if (grid.cols > 0 && grid.rows <= out_.rows()) {
    if (grid.cols <= 40 && 2 * grid.cols <= out_.cols())
      wide = 2;
    else if (grid.cols <= out_.cols())
      wide = 1;
  }
  status_row_ = !status_.empty() && out_.rows() - 1 >= kMinPictureRows && !(wide && grid.rows >= out_.rows());
  const int avail_rows = out_.rows() - (status_row_ ? 1 : 0);
  int cols, rows;
  picture_box(&cols, &rows);
  if (wide) {
    cols = grid.cols * wide;
    rows = grid.rows;
  }
  const int left = (out_.cols() - cols) / 2, top = (avail_rows - rows) / 2;
  screen_ = Box{left, top, cols, rows};
  out_.set_cursor(CursorState{});
  if (caps_.graphics == Graphics::kSymbols) {
    clear_cells(screen_);
    if (f.rgb.size() >= static_cast<size_t>(f.width) * f.height * 3)
      symbols_.convert(f.rgb.data(), f.width, f.height, cols, rows,
                       [&](int c, int r, const Cell& cell) { out_.set(left + c, top + r, cell); });
    if (wide)
      read_text(left, top, wide);
    else if (grid.cols > 0)
      lay_words_over(grid);  // a grid larger than the terminal: its words, whole
    return;
  }
  clear_cells();
  picture_.valid = true;
  picture_.col = left;
  picture_.row = top;
  picture_.cols = cols;
  picture_.rows = rows;
  if (caps_.graphics == Graphics::kKitty) {
    picture_.bytes = kitty_image(png_(f), image_id_, cols, rows);
  } else {
    cell_width_ = xpix_ > 0 ? std::max(xpix_ / out_.cols(), 1) : 10;
    cell_height_ = ypix_ > 0 ? std::max(ypix_ / out_.rows(), 1) : 20;
    picture_.bytes = sixel_image(resample(f, cols * cell_width_, rows * cell_height_));
  }
}

void Renderer::put_double(int col, int row, const Cell& cell) {
  if (const char32_t form = full_width(cell.ch)) {
    out_.set_wide(col, row, Cell{form, cell.fg, cell.bg});
    return;
  }
  out_.set(col, row, cell);
  out_.set(col + 1, row, right_half(cell));
}

const GlyphReader& Renderer::reader() {
  if (!reader_ || !reader_->reads(frame_.font)) reader_ = std::make_unique<GlyphReader>(frame_.font);
  return *reader_;
}

void Renderer::read_text(int left, int top, int wide) {
  const TextGrid grid = text_grid(frame_);
  const GlyphReader& reader = this->reader();
  for (int row = 0; row < grid.rows; ++row)
    for (int col = 0; col < grid.cols; ++col) {
      ReadGlyph g;
      if (!reader.read(frame_, col, row, &g)) continue;
      Cell cell{cp437_to_unicode(g.code), g.fg, g.bg};
      if (cell.ch == U' ') cell.fg = cell.bg;
      if (wide == 2)
        put_double(left + col * wide, top + row, cell);
      else
        out_.set(left + col, top + row, cell);
    }
}

void Renderer::lay_words_over(const TextGrid& grid) {
  std::vector<WordRun> runs = read_words(reader(), frame_, grid);
  lay_words(&runs, grid.cols, grid.rows, screen_, out_.cols());
  for (const WordRun& run : runs) {
    // The picture's cells of the same words show as paper around them.
    const emu::Rgb paper = run.glyphs.front().bg;
    for (int c = run.span_col; c < run.span_col + run.span_cols; ++c) out_.set(c, run.row, Cell{U' ', paper, paper});
    for (size_t k = 0; k < run.glyphs.size(); ++k) {
      const ReadGlyph& g = run.glyphs[k];
      Cell cell{cp437_to_unicode(g.code), g.fg, g.bg};
      if (cell.ch == U' ') cell.fg = cell.bg;
      out_.set(run.col + static_cast<int>(k), run.row, cell);
    }
  }
}

}  // namespace host::term
