/*
 * Lays out and draws a framed line of text over a picture, and keeps the time a timing notice
 * stays up. The box functions and notice_char work in character cells; draw_notice fits a grid of
 * such cells to a pixel area and draws each cell's glyph. The out-of-range functions build on it,
 * one for a 32-bit buffer and one for RGB bytes. TimingNotice only tracks state: note() starts a
 * notice when the signal changes, and expire() reports its end.
 */
#include "host/screen/notice.h"

#include <algorithm>

#include "emu/monitor.h"

namespace host::screen {
namespace {

constexpr int kPadding = 2;  // blanks between the frame and the text

// The last 2 is the frame's two sides: 10 characters take 16 columns.
int box_width(int length) { return length + 2 * kPadding + 2; }

// The single-line frame of code page 437.
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;

// Packs as 0x00RRGGBB; out_of_range_picture unpacks in the same order, so the two must change
// together.
constexpr uint32_t pixel(emu::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

Box intersect(const Box& a, const Box& b) {
  int left = std::max(a.col, b.col), top = std::max(a.row, b.row);
  int right = std::min(a.col + a.cols, b.col + b.cols), bottom = std::min(a.row + a.rows, b.row + b.rows);
  // Boxes that merely touch share no cell: columns 0 to 4 and 5 to 8 give an empty box.
  if (right <= left || bottom <= top) return Box{};
  return Box{left, top, right - left, bottom - top};
}

Box enclose(const Box& a, const Box& b) {
  // An empty box must not count, or its position would stretch the result.
  if (a.empty()) return b;
  if (b.empty()) return a;
  int left = std::min(a.col, b.col), top = std::min(a.row, b.row);
  int right = std::max(a.col + a.cols, b.col + b.cols), bottom = std::max(a.row + a.rows, b.row + b.rows);
  return Box{left, top, right - left, bottom - top};
}

Box notice_box_top_right(const Box& area, int length) {
  int cols = box_width(length);
  // Leaves two columns free at the right: 10 characters in 80 columns start at column 62. A box
  // too wide starts at the area's left edge and runs past its right one.
  return Box{std::max(area.col, area.col + area.cols - cols - 2), area.row + 1, cols, 3};
}

Box notice_box_centred(const Box& area, int length) {
  int cols = box_width(length);
  return Box{area.col + std::max(0, (area.cols - cols) / 2), area.row + std::max(0, (area.rows - 3) / 2), cols, 3};
}

// Here col and row count from the box's own corner. In a box three rows high the text stands in
// row 1 and starts at column 3, after the side and two blanks.
uint8_t notice_char(const Box& box, const std::string& text, int col, int row) {
  const int right = box.cols - 1, bottom = box.rows - 1;
  if (row == 0) return col == 0 ? kTopLeft : col == right ? kTopRight : kHorizontal;
  if (row == bottom) return col == 0 ? kBottomLeft : col == right ? kBottomRight : kHorizontal;
  if (col == 0 || col == right) return kVertical;
  const int k = col - 1 - kPadding;
  if (row == box.rows / 2 && k >= 0 && k < static_cast<int>(text.size())) return static_cast<uint8_t>(text[size_t(k)]);
  return ' ';
}

bool TimingNotice::note(const emu::Frame& frame, Clock::time_point now) {
  std::string text = emu::timing_notice(frame.width, frame.height, frame.timing);
  // The same signal frame after frame ends here, leaving until_ alone, so the notice can run out.
  if (have_signal_ && frame.mode == mode_ && text == text_) return false;
  have_signal_ = true;
  mode_ = frame.mode;
  text_ = std::move(text);
  // True is returned for a changed signal even when this leaves the notice hidden.
  visible_ = frame.in_range && duration_ > Clock::duration::zero();
  until_ = now + duration_;
  return true;
}

// Reports the end just once, since visible_ is cleared with it.
bool TimingNotice::expire(Clock::time_point now) {
  if (!visible_ || now < until_) return false;
  visible_ = false;
  return true;
}

Rect draw_notice(uint32_t* dst, int pitch, const Rect& area, NoticePlace place, const std::string& text,
                 const emu::Font& font) {
  // One character cell of the notice: 8x16 pixels at 480 lines, larger in
  // larger areas.
  const int zoom = std::max(1, area.h / 480);
  const int cw = 8 * zoom, ch = 16 * zoom;
  // At least one cell each way, however small the area. An area of 1920x1080 has zoom 2, cells of
  // 16x32 and a grid of 120x33.
  const Box cells{0, 0, std::max(1, area.w / cw), std::max(1, area.h / ch)};
  const int length = static_cast<int>(text.size());
  const Box box =
      place == NoticePlace::kTopRight ? notice_box_top_right(cells, length) : notice_box_centred(cells, length);
  // The cell grid centred in the area.
  const int ox = area.x + (area.w - cells.cols * cw) / 2, oy = area.y + (area.h - cells.rows * ch) / 2;
  const uint32_t ink = pixel(kNoticeInk), paper = pixel(kNoticePaper);
  for (int row = 0; row < box.rows; ++row)
    for (int col = 0; col < box.cols; ++col) {
      // Without a valid font the box still appears, as a plain patch of paper.
      const uint8_t* glyph = font.valid() ? font.glyph(notice_char(box, text, col, row)) : nullptr;
      const int x0 = ox + (box.col + col) * cw, y0 = oy + (box.row + row) * ch;
      for (int y = 0; y < ch; ++y) {
        const int py = y0 + y;
        // The box can be larger than the grid, so each pixel is checked against the area before it
        // is written.
        if (py < area.y || py >= area.y + area.h) continue;
        const int line = y / zoom;
        // Cell lines below the font's height are paper: a 14-line font leaves the last two of 16
        // blank.
        const uint8_t bits = glyph && line < font.height ? glyph[line] : 0;
        // The pitch counts pixels, not bytes, as dst points to 32-bit values.
        uint32_t* out = dst + static_cast<size_t>(py) * static_cast<size_t>(pitch);
        for (int x = 0; x < cw; ++x) {
          const int px = x0 + x;
          if (px < area.x || px >= area.x + area.w) continue;
          out[px] = (bits & (0x80 >> (x / zoom))) ? ink : paper;
        }
      }
    }
  // What was drawn, within the area.
  const Rect covered{ox + box.col * cw, oy + box.row * ch, box.cols * cw, box.rows * ch};
  const int left = std::max(covered.x, area.x), top = std::max(covered.y, area.y);
  const int right = std::min(covered.x + covered.w, area.x + area.w);
  const int bottom = std::min(covered.y + covered.h, area.y + area.h);
  // Nothing of the box fell inside the area, so the caller gets an empty rectangle.
  if (right <= left || bottom <= top) return {};
  return Rect{left, top, right - left, bottom - top};
}

void draw_out_of_range(uint32_t* dst, int pitch, const Rect& area, const emu::MonitorTiming& timing,
                       const emu::Font& font) {
  // Cleared row by row, as the area may be narrower than the pitch; pixels outside it stay
  // untouched.
  for (int y = 0; y < area.h; ++y)
    std::fill_n(dst + static_cast<size_t>(area.y + y) * static_cast<size_t>(pitch) + area.x, area.w, 0u);
  draw_notice(dst, pitch, area, NoticePlace::kCentred, emu::out_of_range_notice(timing), font);
}

std::vector<uint8_t> out_of_range_picture(const emu::MonitorTiming& timing, const emu::Font& font, int width,
                                          int height) {
  // Must come before the casts, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0) return {};
  std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The buffer has no gaps between rows, so its pitch is the width.
  draw_out_of_range(px.data(), width, Rect{0, 0, width, height}, timing, font);
  std::vector<uint8_t> rgb(px.size() * 3);
  for (size_t i = 0; i < px.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(px[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(px[i]);
  }
  return rgb;
}

}  // namespace host::screen
