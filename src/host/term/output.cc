#include "host/term/output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/core/cp437.h"

namespace host::term {
namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// A colour in OKLab (Björn Ottosson's perceptual space), with its chroma.
struct Lab {
  float l = 0, a = 0, b = 0, chroma = 0;
};

float linear(uint8_t v) {
  const float c = static_cast<float>(v) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Lab oklab(int r, int g, int b) {
  static const std::array<float, 256> kLinear = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = linear(static_cast<uint8_t>(i));
    return t;
  }();
  const float lr = kLinear[static_cast<size_t>(r)], lg = kLinear[static_cast<size_t>(g)],
              lb = kLinear[static_cast<size_t>(b)];
  const float l = std::cbrt(0.4122214708f * lr + 0.5363325363f * lg + 0.0514459929f * lb);
  const float m = std::cbrt(0.2119034982f * lr + 0.6806995451f * lg + 0.1073969566f * lb);
  const float s = std::cbrt(0.0883024619f * lr + 0.2817188376f * lg + 0.6299787005f * lb);
  Lab out;
  out.l = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
  out.a = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
  out.b = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
  out.chroma = std::sqrt(out.a * out.a + out.b * out.b);
  return out;
}

// Palette entries 16-255: the 6x6x6 cube, then the grey ramp 8, 18, ... 238.
struct Entry {
  int index;
  Lab lab;
};
const std::array<Entry, 240>& palette_entries() {
  static const std::array<Entry, 240> kEntries = [] {
    std::array<Entry, 240> e{};
    for (int i = 0; i < 216; ++i)
      e[static_cast<size_t>(i)] = Entry{16 + i, oklab(kCubeLevels[i / 36], kCubeLevels[i / 6 % 6], kCubeLevels[i % 6])};
    for (int i = 0; i < 24; ++i)
      e[static_cast<size_t>(216 + i)] = Entry{232 + i, oklab(8 + 10 * i, 8 + 10 * i, 8 + 10 * i)};
    return e;
  }();
  return kEntries;
}

// Below this chroma a colour reads as grey; above it, its hue is what the
// eye tells it by, and a grey or another hue costs more than a paler or
// deeper one of the same hue (the dark, greyish rings of the 256-colour
// palette have no near neighbours in the cube but hues).
constexpr float kGreyChroma = 0.02f, kEntryGrey = 0.01f;
constexpr float kChromaWeight = 0.25f, kHueWeight = 16.0f;

float distance(const Lab& want, const Lab& have) {
  const float dl = want.l - have.l;
  if (want.chroma <= kGreyChroma) {
    const float da = want.a - have.a, db = want.b - have.b;
    return dl * dl + da * da + db * db;
  }
  const float dc = want.chroma - have.chroma;
  // 2 (1 - cos) of the hue angle between them; a grey has no hue: as far as
  // a hue at right angles.
  const float hue = have.chroma < kEntryGrey
                        ? 2.0f
                        : 2.0f * (1.0f - (want.a * have.a + want.b * have.b) / (want.chroma * have.chroma));
  return dl * dl + kChromaWeight * dc * dc + kHueWeight * want.chroma * want.chroma * hue;
}

// Digits come out lowest first and are copied back in reverse. The do loop makes 0 print as "0"; n
// must not be negative.
void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (len) out += buf[--len];
}

}  // namespace

int nearest_256(emu::Rgb c) {
  const Lab want = oklab(c.r, c.g, c.b);
  int best = 16;
  float best_d = std::numeric_limits<float>::max();
  for (const Entry& e : palette_entries()) {
    const float d = distance(want, e.lab);
    if (d < best_d) {
      best_d = d;
      best = e.index;
    }
  }
  return best;
}

char32_t full_width(char32_t ch) {
  if (ch >= 0x21 && ch <= 0x7E) return ch + 0xFEE0;
  switch (ch) {
    case U'¢': return U'￠';
    case U'£': return U'￡';
    case U'¬': return U'￢';
    case U'¥': return U'￥';
    default: return 0;
  }
}

namespace {

// What a wide character is when it has only one cell.
char32_t narrow_form(char32_t ch) {
  if (ch >= 0xFF01 && ch <= 0xFF5E) return ch - 0xFEE0;
  switch (ch) {
    case U'￠': return U'¢';
    case U'￡': return U'£';
    case U'￢': return U'¬';
    case U'￥': return U'¥';
    default: return U' ';
  }
}

Cell blank_of(const Cell& c) { return Cell{U' ', c.bg, c.bg}; }

}  // namespace

void OutputLayer::set_pair_aware(int col, int row, const Cell& cell) {
  const size_t i = static_cast<size_t>(row) * cols_ + col;
  Cell& c = want_[i];
  Cell next = cell;
  const bool left_is_wide = col > 0 && is_wide(want_[i - 1].ch);
  if (next.ch == kWideRight && !left_is_wide) next = blank_of(next);  // a half with no character
  // A wide character that loses its place loses its right half; a half
  // that loses its place, its character.
  if (is_wide(c.ch) && !is_wide(next.ch) && col + 1 < cols_ && want_[i + 1].ch == kWideRight) {
    want_[i + 1] = blank_of(want_[i + 1]);
    damage(row, col + 1, col + 2);
  }
  if (c.ch == kWideRight && next.ch != kWideRight && left_is_wide) {
    want_[i - 1] = blank_of(want_[i - 1]);
    damage(row, col - 1, col);
  }
  if (c == next) return;
  c = next;
  damage(row, next.ch == kWideRight ? col - 1 : col, is_wide(next.ch) ? std::min(col + 2, cols_) : col + 1);
}

void OutputLayer::set_wide(int col, int row, const Cell& cell) {
  if (col + 1 >= cols_) {
    set(col, row, Cell{narrow_form(cell.ch), cell.fg, cell.bg});
    return;
  }
  set(col, row, cell);
  set(col + 1, row, Cell{kWideRight, cell.fg, cell.bg});
}

int OutputLayer::colour_index(emu::Rgb c) {
  const uint32_t key = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  if (auto it = indices_.find(key); it != indices_.end()) return it->second;
  if (indices_.size() >= 1 << 16) indices_.clear();  // a picture of many colours: start again
  const int index = nearest_256(c);
  indices_.emplace(key, static_cast<uint8_t>(index));
  return index;
}

void OutputLayer::resize(int cols, int rows) {
  cols_ = cols < 0 ? 0 : cols;
  rows_ = rows < 0 ? 0 : rows;
  want_.assign(static_cast<size_t>(cols_) * rows_, Cell{});
  // Must come last: it sizes shown_ and damage_ from the new want_ and rows_.
  invalidate();
}

void OutputLayer::invalidate() {
  shown_.assign(want_.size(), Cell{});
  damage_.assign(rows_, Damage{0, cols_});
  at_col_ = at_row_ = -1;
  pen_known_ = false;
  cursor_known_ = false;
  first_paint_ = true;
}

void OutputLayer::redraw(int col, int row, int cols, int rows) {
  for (int r = std::max(row, 0); r < std::min(row + rows, rows_); ++r) {
    const int first = std::max(col, 0), last = std::min(col + cols, cols_);
    if (first >= last) continue;
    // No cell the layer sends holds U+0000: every one differs from this.
    for (int c = first; c < last; ++c) shown_[static_cast<size_t>(r) * cols_ + c] = Cell{U'\0', {}, {}};
    // flush looks only inside the damage range, so the range must grow as well. A clean row holds
    // first = cols_ and last = 0, which min and max replace outright.
    Damage& d = damage_[r];
    d.first = std::min(d.first, first);
    d.last = std::max(d.last, last);
  }
}

void OutputLayer::move_to(std::string& out, int col, int row) {
  if (col == at_col_ && row == at_row_) return;
  out += "\x1b[";
  // Terminal positions count from 1, so cell (0, 0) is sent as 1;1.
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
  at_col_ = col;
  at_row_ = row;
}

void OutputLayer::put_colour(std::string& out, bool fg, emu::Rgb c) {
  if (depth_ == ColourDepth::kTrueColour) {
    out += fg ? "38;2;" : "48;2;";
    append_number(out, c.r);
    out += ';';
    append_number(out, c.g);
    out += ';';
    append_number(out, c.b);
  } else {
    out += fg ? "38;5;" : "48;5;";
    append_number(out, colour_index(c));
  }
}

void OutputLayer::colours(std::string& out, const Cell& cell) {
  // A blank shows no foreground: the pen keeps the one it has.
  bool fg = !pen_known_ || (!(pen_fg_ == cell.fg) && cell.ch != U' ');
  bool bg = !pen_known_ || !(pen_bg_ == cell.bg);
  if (!fg && !bg) return;
  out += "\x1b[";
  if (fg) put_colour(out, true, cell.fg);
  if (fg && bg) out += ';';
  if (bg) put_colour(out, false, cell.bg);
  out += 'm';
  // Recorded only when sent. After a blank with another foreground, the next visible character is
  // still compared with what the terminal really has.
  if (fg) pen_fg_ = cell.fg;
  pen_bg_ = cell.bg;
  pen_known_ = true;
}

bool OutputLayer::flush(std::string& out) {
  size_t start = out.size();
  bool drew = false;
  if (first_paint_) {
    // The terminal's own contents are unknown: one erase, in the colour
    // most cells want, makes every blank of that colour already right.
    Cell blank;
    if (!want_.empty()) blank.bg = want_.front().bg;
    out += "\x1b[?25l";
    drew = true;
    colours(out, blank);
    out += "\x1b[2J";
    for (Cell& c : shown_) c = Cell{U' ', pen_fg_, pen_bg_};
    first_paint_ = false;
  }
  for (int row = 0; row < rows_; ++row) {
    Damage& d = damage_[row];
    const size_t base = static_cast<size_t>(row) * cols_;
    for (int col = d.first; col < d.last; ++col) {
      const size_t i = base + col;
      int at = col;
      Cell want = want_[i];
      if (want.ch == kWideRight) {
        // Drawn with its character, unless that was left alone.
        if (shown_[i] == want) continue;
        if (col == 0 || !is_wide(want_[i - 1].ch)) {
          shown_[i] = want;
          continue;
        }
        at = col - 1;
        want = want_[i - 1];
      }
      const bool pair = is_wide(want.ch) && at + 1 < cols_ && want_[base + at + 1].ch == kWideRight;
      if (is_wide(want.ch) && !pair) want.ch = narrow_form(want.ch);
      Cell& shown = shown_[base + at];
      if (pair ? shown == want && shown_[base + at + 1] == want_[base + at + 1]
               // A blank shows no foreground: only its background must match.
               : shown == want || (want.ch == U' ' && shown.ch == U' ' && shown.bg == want.bg))
        continue;
      if (!drew && shown_cursor_.visible) out += "\x1b[?25l";
      drew = true;
      move_to(out, at, row);
      colours(out, want);
      append_utf8(out, want.ch);
      // A narrow character over half of a wide one leaves the terminal's
      // other half blank: that cell is not known now.
      if (!pair && is_wide(shown.ch) && at + 1 < cols_) shown_[base + at + 1] = Cell{U'\0', {}, {}};
      if (!pair && shown.ch == kWideRight && at > 0) shown_[base + at - 1] = Cell{U'\0', {}, {}};
      shown = want;
      const int width = pair ? 2 : 1;
      if (pair) shown_[base + at + 1] = want_[base + at + 1];
      col = at + width - 1;
      // Autowrap is off, but the last column leaves the cursor where
      // terminals disagree: forget where it is.
      at_col_ = at + width < cols_ ? at + width : -1;
    }
    d.first = cols_;
    d.last = 0;
  }
  bool cursor_changed = !cursor_known_ || !(cursor_ == shown_cursor_);
  if (drew || cursor_changed) {
    if (cursor_.visible) {
      if (!cursor_known_ || cursor_.block != shown_cursor_.block || !shown_cursor_.visible) {
        out += cursor_.block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor
        shape_set_ = true;
      }
      move_to(out, cursor_.col, cursor_.row);
      if (drew || !cursor_known_ || !shown_cursor_.visible) out += "\x1b[?25h";
    } else if (!drew && (!cursor_known_ || shown_cursor_.visible)) {
      out += "\x1b[?25l";
    }
    shown_cursor_ = cursor_;
    cursor_known_ = true;
  }
  return out.size() != start;
}

}  // namespace host::term
