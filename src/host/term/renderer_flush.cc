// What flush() sends: the cells that changed, then the picture commands
// (kitty placements around a notice, a sixel and its patches), wrapped for
// tmux where the terminal is behind it.
#include "host/term/images.h"
#include "host/term/renderer.h"

namespace host::term {

namespace {

std::string cursor_to(int col, int row) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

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

// The kitty picture lies over the cells: while a notice shows on it, the
// picture is placed as up to four bands around the notice's cells, parts of
// the image already sent; afterwards as a whole again. New placements come
// before the old ones go, so nothing flickers.
void Renderer::place_kitty(std::string& out) {
  const Box pic = picture_.box();
  const Box hole = overlay_.shown() ? intersect(overlay_.box(), pic) : Box{};
  if (hole == kitty_hole_) return;
  const int w = frame_.width, h = frame_.height;
  auto place = [&](uint32_t placement, int c0, int r0, int c1, int r1) {
    if (c1 <= c0 || r1 <= r0) return false;
    PixelRect src;
    src.x = static_cast<int>(static_cast<int64_t>(c0) * w / pic.cols);
    src.y = static_cast<int>(static_cast<int64_t>(r0) * h / pic.rows);
    src.width = static_cast<int>(static_cast<int64_t>(c1) * w / pic.cols) - src.x;
    src.height = static_cast<int>(static_cast<int64_t>(r1) * h / pic.rows) - src.y;
    if (src.width <= 0 || src.height <= 0) return false;
    out += cursor_to(pic.col + c0, pic.row + r0);
    out += wrap(kitty_place(image_id_, placement, src, c1 - c0, r1 - r0));
    return true;
  };
  out += "\x1b[?25l";
  bool placed[6] = {};
  if (hole.empty()) {
    placed[1] = place(1, 0, 0, pic.cols, pic.rows);
  } else {
    const int hc0 = hole.col - pic.col, hr0 = hole.row - pic.row;
    const int hc1 = hc0 + hole.cols, hr1 = hr0 + hole.rows;
    placed[2] = place(2, 0, 0, pic.cols, hr0);
    placed[3] = place(3, 0, hr1, pic.cols, pic.rows);
    placed[4] = place(4, 0, hr0, hc0, hr1);
    placed[5] = place(5, hc1, hr0, pic.cols, hr1);
  }
  for (uint32_t p = 1; p <= 5; ++p)
    if (!placed[p]) out += wrap(kitty_unplace(image_id_, p));
  out_.forget_position();
  kitty_hole_ = hole;
}

// Draws the sixel's cells that a notice took again, as a small sixel of
// that piece of the picture.
void Renderer::patch_sixel(std::string& out) {
  const Box pic = picture_.box();
  const Box piece = intersect(sixel_patch_, pic);
  sixel_patch_ = Box{};
  if (piece.empty()) return;
  const PixelRect part{(piece.col - pic.col) * cell_width_, (piece.row - pic.row) * cell_height_,
                       piece.cols * cell_width_, piece.rows * cell_height_};
  out += "\x1b[?25l";
  out += cursor_to(piece.col, piece.row);
  out += wrap(sixel_image(resample(frame_, pic.cols * cell_width_, pic.rows * cell_height_, part)));
  out_.forget_position();
}

bool Renderer::flush(std::string& out) {
  size_t start = out.size();
  // Without a row for it, the status line is the terminal's title; once
  // there, the title keeps up with it.
  const std::string status = status_shown();
  if ((!status_row_ || title_saved_) && !status.empty() && status != title_sent_) {
    if (!title_saved_) out += "\x1b[22;2t";  // the terminal saves its own title
    title_saved_ = true;
    out += "\x1b]2;" + status + "\x1b\\";
    title_sent_ = status;
  }
  if (picture_on_screen_ && (!picture_.valid || !picture_.bytes.empty())) {
    if (caps_.graphics == Graphics::kKitty) {
      out += wrap(kitty_delete(image_id_));
    } else if (!picture_.valid) {
      out_.invalidate();  // the sixel's pixels cover the cells
    }
    picture_on_screen_ = false;
    kitty_hole_ = Box{};
  }
  out_.flush(out);
  bool drew_sixel = false;
  if (picture_.valid && !picture_.bytes.empty()) {
    out += "\x1b[?25l";
    out += cursor_to(picture_.col, picture_.row);
    out += wrap(picture_.bytes);
    picture_.bytes.clear();
    picture_on_screen_ = true;
    out_.forget_position();
    drew_sixel = caps_.graphics == Graphics::kSixel;
    sixel_patch_ = Box{};
  }
  if (picture_on_screen_ && caps_.graphics == Graphics::kKitty) place_kitty(out);
  if (picture_on_screen_ && caps_.graphics == Graphics::kSixel && !sixel_patch_.empty()) {
    patch_sixel(out);
    drew_sixel = true;
  }
  if (drew_sixel && overlay_.shown()) {
    // A sixel's pixels replace the cells under them: the notice goes on top.
    const Box& b = overlay_.box();
    out_.redraw(b.col, b.row, b.cols, b.rows);
    out_.flush(out);
  }
  return out.size() != start;
}

}  // namespace host::term
