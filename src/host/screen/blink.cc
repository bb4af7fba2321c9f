/*
 * Turns the blink state of a text frame into pixels and deadlines. paint_blink copies the frame's
 * picture, in which everything is shown, then paints over hidden characters and the cursor's
 * lines. BlinkClock holds the phases but draws nothing: show() takes rates and rows from a frame,
 * due() gives the next deadline, and advance() turns the phases and returns the rows to repaint.
 * Its chars_on() and cursor_on() fit paint_blink's arguments. Row ranges are in picture rows, end
 * exclusive, with {0, 0} for nothing.
 */
#include "host/screen/blink.h"

#include <algorithm>

namespace host::screen {
namespace {

// Guards the divisions by cols and rows and the unchecked indexing into cells and rgb below. For
// example, 80x25 cells at 720x400 need at least 2000 cells and 864000 bytes.
bool geometry_ok(const emu::Frame& f) {
  return f.text && f.cols > 0 && f.rows > 0 && f.width > 0 && f.height > 0 &&
         f.cells.size() >= static_cast<size_t>(f.cols) * static_cast<size_t>(f.rows) &&
         f.rgb.size() >= static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 3;
}

int cell_width(const emu::Frame& f) { return f.width / f.cols; }
int cell_height(const emu::Frame& f) { return f.height / f.rows; }

// The comparison also keeps a zero rate out of the division. The result is cut to whole
// microseconds: 8 frames at 70 Hz give 114285.
std::chrono::microseconds frames(const emu::Frame& f, int n) {
  const double hz = f.timing.vertical_hz > 1 ? f.timing.vertical_hz : 70.0;
  return std::chrono::microseconds(static_cast<int64_t>(n * 1e6 / hz));
}

// Checks no bounds: x and y must lie inside the picture, and rgb must be as large as the frame's.
void put(std::vector<uint8_t>& rgb, const emu::Frame& f, int x, int y, emu::Rgb c) {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)) * 3;
  rgb[at] = c.r;
  rgb[at + 1] = c.g;
  rgb[at + 2] = c.b;
}

}  // namespace

bool frame_has_cursor(const emu::Frame& f) {
  return geometry_ok(f) && f.cursor_visible && f.cursor_col < f.cols && f.cursor_row < f.rows;
}

// The attribute is the high byte of a cell, so its bit 7 is 0x8000 of the word. With blinking off
// the same bit belongs to the background colour.
bool frame_has_blinking_chars(const emu::Frame& f) {
  if (!geometry_ok(f) || !f.blink_enabled) return false;
  return std::any_of(f.cells.begin(), f.cells.end(), [](uint16_t c) { return c & 0x8000; });
}

std::chrono::microseconds cursor_half_period(const emu::Frame& f) { return frames(f, 8); }
std::chrono::microseconds char_half_period(const emu::Frame& f) { return frames(f, 16); }

std::pair<int, int> cursor_rows(const emu::Frame& f) {
  if (!frame_has_cursor(f)) return {0, 0};
  const int h = cell_height(f);
  return {f.cursor_row * h, (f.cursor_row + 1) * h};
}

std::pair<int, int> blinking_rows(const emu::Frame& f) {
  if (!frame_has_blinking_chars(f)) return {0, 0};
  // An inverted range that the first hit replaces; the check above ensures there is one.
  int first = f.rows, last = -1;
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.cols; ++c)
      if (f.cells[static_cast<size_t>(r) * f.cols + c] & 0x8000) {
        first = std::min(first, r);
        last = std::max(last, r);
      }
  const int h = cell_height(f);
  // One range covers the rows in between too: blinking rows 3 and 10 of height 16 give {48, 176}.
  return {first * h, (last + 1) * h};
}

std::pair<int, int> paint_blink(const emu::Frame& f, bool chars_on, bool cursor_on, std::vector<uint8_t>& rgb) {
  // Copied before the geometry check, so a graphics frame still yields its picture, and nothing of
  // an earlier phase survives.
  rgb.assign(f.rgb.begin(), f.rgb.end());
  if (!geometry_ok(f)) return {0, 0};
  const int cw = cell_width(f), ch = cell_height(f);
  int first = f.height, last = 0;
  auto touched = [&](int row) {
    first = std::min(first, row * ch);
    last = std::max(last, (row + 1) * ch);
  };
  // For attribute 9Eh this picks colour 1 while blinking is enabled, and colour 9 otherwise.
  auto background = [&](uint8_t attr) { return f.text_colours[f.blink_enabled ? (attr >> 4) & 7 : attr >> 4]; };
  if (!chars_on && f.blink_enabled) {
    for (int r = 0; r < f.rows; ++r)
      for (int c = 0; c < f.cols; ++c) {
        const uint16_t cell = f.cells[static_cast<size_t>(r) * f.cols + c];
        if (!(cell & 0x8000)) continue;
        const emu::Rgb bg = background(static_cast<uint8_t>(cell >> 8));
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x) put(rgb, f, c * cw + x, r * ch + y, bg);
        touched(r);
      }
  }
  // Comes after the characters, so that a shown cursor stays visible on a cell just blanked.
  if (frame_has_cursor(f)) {
    const uint16_t cell = f.cells[static_cast<size_t>(f.cursor_row) * f.cols + f.cursor_col];
    const uint8_t code = cell & 0xFF, attr = static_cast<uint8_t>(cell >> 8);
    const emu::Rgb fg = f.text_colours[attr & 0x0F], bg = background(attr);
    const bool hidden_char = !chars_on && f.blink_enabled && (attr & 0x80);
    const emu::Font& font = f.font;
    // A start beyond the end draws nothing, and an end below the cell is cut off at its height.
    for (int line = f.cursor_start; line <= f.cursor_end && line < ch; ++line) {
      uint8_t bits = 0;
      if (cursor_on) {
        bits = 0xFF;
      } else if (!hidden_char && font.valid()) {
        bits = line < font.height ? font.glyph(code)[line] : 0;
      } else if (!hidden_char) {
        continue;  // no font to draw with: the picture's line stays
      }
      const int y = f.cursor_row * ch + line;
      for (int k = 0; k < 8 && k < cw; ++k) put(rgb, f, f.cursor_col * cw + k, y, (bits & (0x80 >> k)) ? fg : bg);
      // In cells nine pixels wide, codes C0h to DFh repeat the eighth pixel in the ninth, so that
      // horizontal lines join; other characters get background there. A shown cursor fills all
      // nine.
      if (cw == 9) {
        const bool copy = code >= 0xC0 && code <= 0xDF && (bits & 1);
        put(rgb, f, f.cursor_col * cw + 8, y, (cursor_on || copy) ? fg : bg);
      }
      touched(f.cursor_row);
    }
  }
  if (last <= first) return {0, 0};
  return {first, last};
}

void BlinkClock::show(const emu::Frame& f, bool restart, Clock::time_point now) {
  cursor_ = with_cursor_ && frame_has_cursor(f);
  chars_ = frame_has_blinking_chars(f);
  cursor_half_ = cursor_half_period(f);
  chars_half_ = char_half_period(f);
  cursor_rows_ = cursor_rows(f);
  chars_rows_ = blinking_rows(f);
  height_ = f.height;
  // Without a restart the deadlines stand, so frequent new frames cannot hold up the blinking; a
  // changed rate counts from the next turn.
  if (!restart) return;
  chars_on_ = cursor_on_ = true;
  next_cursor_ = now + cursor_half_;
  next_chars_ = now + chars_half_;
}

std::pair<int, int> BlinkClock::advance(Clock::time_point now) {
  std::pair<int, int> rows{height_, 0};
  auto add = [&](std::pair<int, int> r) {
    rows.first = std::min(rows.first, r.first);
    rows.second = std::max(rows.second, r.second);
  };
  bool changed = false;
  if (cursor_ && now >= next_cursor_) {
    cursor_on_ = !cursor_on_;
    // Counted from now, not from the old deadline: a late call turns the phase once instead of
    // catching up on each missed turn.
    next_cursor_ = now + cursor_half_;
    add(cursor_rows_);
    changed = true;
  }
  if (chars_ && now >= next_chars_) {
    chars_on_ = !chars_on_;
    next_chars_ = now + chars_half_;
    add(chars_rows_);
    changed = true;
  }
  if (!changed || rows.second <= rows.first) return {0, 0};
  return rows;
}

BlinkClock::Clock::time_point BlinkClock::due() const {
  Clock::time_point next = Clock::time_point::max();
  if (cursor_) next = std::min(next, next_cursor_);
  if (chars_) next = std::min(next, next_chars_);
  return next;
}

}  // namespace host::screen
