#include "host/term/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/term/cp437.h"
#include "host/term/images.h"

namespace host::term {
namespace {

constexpr emu::Rgb kBlack{0, 0, 0};
constexpr int kMinPictureCols = 16, kMinPictureRows = 6;

std::string cursor_to(int col, int row) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

bool same_text(const emu::Frame& a, const emu::Frame& b) {
  return a.cols == b.cols && a.rows == b.rows && a.cells == b.cells && a.cursor_col == b.cursor_col &&
         a.cursor_row == b.cursor_row && a.cursor_visible == b.cursor_visible &&
         a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end && a.char_height == b.char_height &&
         a.blink_enabled == b.blink_enabled && a.text_colours == b.text_colours;
}

bool same_picture(const emu::Frame& a, const emu::Frame& b) {
  return a.width == b.width && a.height == b.height && a.pixel_aspect == b.pixel_aspect && a.rgb == b.rgb;
}

}  // namespace

Renderer::Renderer(const Caps& caps, PngEncoder png)
    : caps_(caps), png_(std::move(png)), out_(caps.truecolour ? ColourDepth::kTrueColour : ColourDepth::kCube256) {
  if (caps_.graphics == Graphics::kKitty && !png_) caps_.graphics = Graphics::kSymbols;
}

void Renderer::resize(int cols, int rows, int xpix, int ypix) {
  out_.resize(cols, rows);
  xpix_ = xpix;
  ypix_ = ypix;
  compose();
}

void Renderer::invalidate() {
  out_.invalidate();
  compose();
}

bool Renderer::show(const emu::Frame& frame) {
  if (have_frame_ && frame.text == frame_.text &&
      (frame.text ? same_text(frame, frame_) : same_picture(frame, frame_)))
    return false;
  frame_ = frame;
  have_frame_ = true;
  compose();
  return true;
}

void Renderer::set_blink_phase(bool visible) {
  if (visible == blink_visible_) return;
  blink_visible_ = visible;
  if (have_frame_ && frame_.text && has_blink_ && !notice_) compose_text();
}

void Renderer::clear_cells() {
  Cell blank{U' ', kBlack, kBlack};
  for (int r = 0; r < out_.rows(); ++r)
    for (int c = 0; c < out_.cols(); ++c) out_.set(c, r, blank);
}

void Renderer::compose() {
  picture_ = Picture{};
  notice_ = false;
  has_blink_ = false;
  if (!have_frame_ || out_.cols() <= 0 || out_.rows() <= 0) return;
  if (frame_.text) {
    if (out_.cols() < frame_.cols || out_.rows() < frame_.rows) {
      compose_notice(frame_.cols, frame_.rows);
    } else {
      compose_text();
    }
  } else if (out_.cols() < kMinPictureCols || out_.rows() < kMinPictureRows) {
    compose_notice(kMinPictureCols, kMinPictureRows);
  } else {
    compose_picture();
  }
}

void Renderer::compose_notice(int need_cols, int need_rows) {
  notice_ = true;
  clear_cells();
  const std::string lines[] = {
      "The terminal is " + std::to_string(out_.cols()) + "x" + std::to_string(out_.rows()) + " cells;",
      "this screen needs " + std::to_string(need_cols) + "x" + std::to_string(need_rows) + ".",
      "Enlarge the window to see it.",
  };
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
  const int left = (out_.cols() - f.cols) / 2, top = (out_.rows() - f.rows) / 2;
  Cell blank{U' ', kBlack, kBlack};
  for (int r = 0; r < out_.rows(); ++r)
    for (int c = 0; c < out_.cols(); ++c)
      if (r < top || r >= top + f.rows || c < left || c >= left + f.cols) out_.set(c, r, blank);
  has_blink_ = false;
  for (int r = 0; r < f.rows; ++r) {
    for (int c = 0; c < f.cols; ++c) {
      size_t i = static_cast<size_t>(r) * f.cols + c;
      uint16_t word = i < f.cells.size() ? f.cells[i] : 0x0720;
      uint8_t ch = word & 0xFF, attr = word >> 8;
      Cell cell;
      cell.ch = cp437_to_unicode(ch);
      cell.fg = f.text_colours[attr & 0x0F];
      cell.bg = f.text_colours[f.blink_enabled ? (attr >> 4) & 7 : attr >> 4];
      if (f.blink_enabled && (attr & 0x80)) {
        has_blink_ = true;
        if (!blink_visible_) cell.fg = cell.bg;
      }
      if (cell.fg == cell.bg) cell.ch = U' ';  // nothing of the glyph shows
      if (cell.ch == U' ') cell.fg = cell.bg;
      out_.set(left + c, top + r, cell);
    }
  }
  CursorState cursor;
  // Cursor start 20h (bit 5) switches the cursor off; so does a start below the end line.
  cursor.visible = f.cursor_visible && !(f.cursor_start & 0x20) && (f.cursor_start & 0x1F) <= (f.cursor_end & 0x1F) &&
                   f.cursor_col >= 0 && f.cursor_col < f.cols && f.cursor_row >= 0 && f.cursor_row < f.rows;
  int lines = (f.cursor_end & 0x1F) - (f.cursor_start & 0x1F) + 1;
  cursor.block = lines * 2 >= std::max(f.char_height, 2);
  cursor.col = left + f.cursor_col;
  cursor.row = top + f.cursor_row;
  out_.set_cursor(cursor);
}

void Renderer::picture_box(int* cols, int* rows) const {
  const emu::Frame& f = frame_;
  double aspect = f.pixel_aspect > 0 && f.height > 0 ? f.width / (f.height * f.pixel_aspect) : 4.0 / 3.0;
  if (!(aspect > 0.2 && aspect < 5)) aspect = 4.0 / 3.0;
  double cell = 2.0;  // cell height / cell width
  if (xpix_ > 0 && ypix_ > 0) cell = (static_cast<double>(ypix_) / out_.rows()) / (static_cast<double>(xpix_) / out_.cols());
  int avail_rows = out_.rows() - (caps_.graphics == Graphics::kSixel ? 1 : 0);  // a sixel on the last row scrolls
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
  int cols, rows;
  picture_box(&cols, &rows);
  const int left = (out_.cols() - cols) / 2, top = (out_.rows() - rows) / 2;
  out_.set_cursor(CursorState{});
  if (caps_.graphics == Graphics::kSymbols) {
    Cell blank{U' ', kBlack, kBlack};
    for (int r = 0; r < out_.rows(); ++r)
      for (int c = 0; c < out_.cols(); ++c)
        if (r < top || r >= top + rows || c < left || c >= left + cols) out_.set(c, r, blank);
    if (f.rgb.size() >= static_cast<size_t>(f.width) * f.height * 3)
      symbols_.convert(f.rgb.data(), f.width, f.height, cols, rows,
                       [&](int c, int r, const Cell& cell) { out_.set(left + c, top + r, cell); });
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
    int cw = xpix_ > 0 ? xpix_ / out_.cols() : 10, ch = ypix_ > 0 ? ypix_ / out_.rows() : 20;
    picture_.bytes = sixel_image(resample(f, cols * cw, rows * ch));
  }
}

namespace {

// tmux hands a picture on to the terminal outside it only wrapped, every
// ESC doubled (and only with its allow-passthrough option on).
std::string through_tmux(const std::string& bytes) {
  std::string out = "\x1bPtmux;";
  for (char c : bytes) {
    if (c == '\x1b') out += '\x1b';
    out += c;
  }
  return out + "\x1b\\";
}

}  // namespace

std::string Renderer::wrap(const std::string& bytes) const { return caps_.in_tmux ? through_tmux(bytes) : bytes; }

bool Renderer::flush(std::string& out) {
  size_t start = out.size();
  if (picture_on_screen_ && (!picture_.valid || !picture_.bytes.empty())) {
    if (caps_.graphics == Graphics::kKitty) {
      out += wrap(kitty_delete(image_id_));
    } else if (!picture_.valid) {
      out_.invalidate();  // the sixel's pixels cover the cells
    }
    picture_on_screen_ = false;
  }
  out_.flush(out);
  if (picture_.valid && !picture_.bytes.empty()) {
    out += "\x1b[?25l";
    out += cursor_to(picture_.col, picture_.row);
    out += wrap(picture_.bytes);
    picture_.bytes.clear();
    picture_on_screen_ = true;
    out_.forget_position();
  }
  return out.size() != start;
}

}  // namespace host::term
