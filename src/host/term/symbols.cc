#include "host/term/symbols.h"

#include <csignal>

#if defined(VTU_HAVE_CHAFA)
#include <chafa.h>
#endif

namespace host::term {

#if defined(VTU_HAVE_CHAFA)

namespace {

// The symbol that shows the same pixels with its two colours swapped, or 0.
char32_t inverse_of(char32_t ch) {
  // clang-format off
  static constexpr char32_t kPairs[][2] = {
      {U'\u2580', U'\u2584'},  // upper half, lower half
      {U'\u258C', U'\u2590'},  // left half, right half
      {U'\u2596', U'\u259C'},  // one quadrant, the other three
      {U'\u2597', U'\u259B'},
      {U'\u2598', U'\u259F'},
      {U'\u259D', U'\u2599'},
      {U'\u259A', U'\u259E'},  // the two diagonal pairs of quadrants
      {U'\u2594', U'\u2587'},  // upper eighth, lower seven eighths
      {U'\u2595', U'\u2589'},  // right eighth, left seven eighths
  };
  // clang-format on
  for (const auto& pair : kPairs) {
    if (ch == pair[0]) return pair[1];
    if (ch == pair[1]) return pair[0];
  }
  return 0;
}

// What the terminal's pen would need for `cell` after `fg` and `bg`: a
// blank shows no foreground.
int changes(const Cell& cell, const emu::Rgb& fg, const emu::Rgb& bg) {
  return (cell.ch != U' ' && !(cell.fg == fg)) + !(cell.bg == bg);
}

}  // namespace

// Owns one reference to each chafa object. The canvas stays null until the first geometry() call.
struct SymbolCanvas::Impl {
  ChafaSymbolMap* map = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  int cols = 0, rows = 0;

  Impl() {
    map = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK |
                                                                   CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
    // Shades and thin eighths blur the test patterns' edges.
    chafa_symbol_map_remove_by_tags(map, CHAFA_SYMBOL_TAG_STIPPLE);
    config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    // The config takes a copy of the map, so the symbols have to be chosen before this call.
    chafa_canvas_config_set_symbol_map(config, map);
    // The test screens' colours are the point: no dithering, no contrast boost.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 0.2f);
  }
  ~Impl() {
    if (canvas) chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(map);
  }
  // A canvas copies its config when created, so a new grid size needs a new canvas and not just a
  // changed config.
  void geometry(int c, int r) {
    if (canvas && c == cols && r == rows) return;
    if (canvas) chafa_canvas_unref(canvas);
    cols = c;
    rows = r;
    chafa_canvas_config_set_geometry(config, c, r);
    canvas = chafa_canvas_new(config);
  }
};

SymbolCanvas::SymbolCanvas() : impl_(std::make_unique<Impl>()) {}
SymbolCanvas::~SymbolCanvas() = default;
bool SymbolCanvas::available() { return true; }
// The setting belongs to the whole library, not to one canvas.
void SymbolCanvas::set_threads(int n) { chafa_set_n_threads(n); }

void SymbolCanvas::convert(const uint8_t* rgb, int width, int height, int cols, int rows,
                           const std::function<void(int, int, const Cell&)>& put) {
  if (cols <= 0 || rows <= 0 || width <= 0 || height <= 0) return;
  impl_->geometry(cols, rows);
  // The library's worker threads inherit this mask: signals stay with the
  // main thread, where the terminal guard handles them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  chafa_canvas_draw_all_pixels(impl_->canvas, CHAFA_PIXEL_RGB8, rgb, width, height, width * 3);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  auto unpack = [](gint v) {
    return emu::Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  };
  // The pen of a terminal sent the cells in this order: a symbol whose
  // colours are the pen's swapped is given as its inverse, which needs
  // fewer colour changes (the diagonals and stripes of the test screens).
  emu::Rgb pen_fg{}, pen_bg{};
  bool pen_known = false;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      Cell cell;
      cell.ch = chafa_canvas_get_char_at(impl_->canvas, x, y);
      gint fg = 0, bg = 0;
      chafa_canvas_get_colors_at(impl_->canvas, x, y, &fg, &bg);
      cell.fg = unpack(fg);
      cell.bg = unpack(bg);
      if (cell.ch == U'\u2588') {  // a full block is its foreground on its own
        cell.bg = cell.fg;
        cell.ch = U' ';
      }
      if (cell.fg == cell.bg) cell.ch = U' ';
      if (cell.ch == U' ') cell.fg = cell.bg;
      const char32_t inverse = inverse_of(cell.ch);
      if (inverse && pen_known) {
        const Cell swapped{inverse, cell.bg, cell.fg};
        if (changes(swapped, pen_fg, pen_bg) < changes(cell, pen_fg, pen_bg)) cell = swapped;
      }
      if (cell.ch != U' ') pen_fg = cell.fg;
      pen_bg = cell.bg;
      pen_known = true;
      put(x, y, cell);
    }
  }
}

#else

// Empty, but it must be a complete type for the destructor below to delete it.
struct SymbolCanvas::Impl {};
SymbolCanvas::SymbolCanvas() = default;
SymbolCanvas::~SymbolCanvas() = default;
bool SymbolCanvas::available() { return false; }
void SymbolCanvas::set_threads(int) {}

// Without the library: each cell takes the pixel at its centre.
void SymbolCanvas::convert(const uint8_t* rgb, int width, int height, int cols, int rows,
                           const std::function<void(int, int, const Cell&)>& put) {
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      // With 640 pixels over 80 columns, column 0 reads x = 640 / 160 = 4 and column 79 reads 636,
      // so the sample stays inside the picture.
      int sx = (2 * x + 1) * width / (2 * cols), sy = (2 * y + 1) * height / (2 * rows);
      const uint8_t* p = rgb + (static_cast<size_t>(sy) * width + sx) * 3;
      Cell cell;
      cell.bg = cell.fg = emu::Rgb{p[0], p[1], p[2]};
      put(x, y, cell);
    }
}

#endif

}  // namespace host::term
