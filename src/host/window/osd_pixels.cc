/*
 * Paints a text notice over a 32-bit pixel buffer as a framed box of character cells. The area is
 * divided into cells whose size follows its height, the terminal OSD's layout functions place the
 * box on that grid, and each cell's character is drawn from the 16-line font. Writes are clipped
 * to the area, and the returned rectangle is the part of the box inside it.
 */
#include "host/window/osd_pixels.h"

#include <algorithm>

#include "emu/bios/fonts.h"
#include "host/term/osd.h"

namespace host::window {
namespace {

constexpr uint32_t kInk = 0xFFFFFF, kPaper = 0x555555;

// The box-drawing characters of code page 437.
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;

}  // namespace

Rect draw_notice_pixels(uint32_t* dst, int pitch, const Rect& area, NoticePlace place, const std::string& text) {
  // One character cell of the notice: 8x16 pixels at 480 lines, larger in
  // larger windows.
  const int zoom = std::max(1, area.h / 480);
  // An area of 1440x1080 has zoom 2 and cells of 16x32, so the grid is 90 by 33 and the 24 rows
  // left over put it 12 below the top.
  const int cw = 8 * zoom, ch = 16 * zoom;
  const term::Box cells{0, 0, std::max(1, area.w / cw), std::max(1, area.h / ch)};
  const int length = static_cast<int>(text.size());
  const term::Box box = place == NoticePlace::kTopRight ? term::notice_box_top_right(cells, length)
                                                        : term::notice_box_centred(cells, length);
  // The cell grid centred in the area.
  const int ox = area.x + (area.w - cells.cols * cw) / 2, oy = area.y + (area.h - cells.rows * ch) / 2;
  auto glyph_at = [&](int col, int row) -> uint8_t {
    const int right = box.cols - 1, bottom = box.rows - 1;
    if (row == 0) return col == 0 ? kTopLeft : col == right ? kTopRight : kHorizontal;
    if (row == bottom) return col == 0 ? kBottomLeft : col == right ? kBottomRight : kHorizontal;
    if (col == 0 || col == right) return kVertical;
    const int k = col - 3;  // the frame and two blanks before the text
    // The frame is tested first, so text too long for the box is cut at its right edge.
    if (row == box.rows / 2 && k >= 0 && k < length) return static_cast<uint8_t>(text[static_cast<size_t>(k)]);
    return ' ';
  };
  Rect covered{ox + box.col * cw, oy + box.row * ch, box.cols * cw, box.rows * ch};
  const Rect clip = area;
  for (int row = 0; row < box.rows; ++row)
    for (int col = 0; col < box.cols; ++col) {
      const uint8_t* glyph = emu::font_glyph(16, glyph_at(col, row));
      const int x0 = ox + (box.col + col) * cw, y0 = oy + (box.row + row) * ch;
      for (int y = 0; y < ch; ++y) {
        const int py = y0 + y;
        // A grid of at least one cell can be larger than a tiny area, so pixels outside are
        // skipped, not written.
        if (py < clip.y || py >= clip.y + clip.h) continue;
        const uint8_t bits = glyph[y / zoom];
        uint32_t* line = dst + static_cast<size_t>(py) * static_cast<size_t>(pitch);
        for (int x = 0; x < cw; ++x) {
          const int px = x0 + x;
          if (px < clip.x || px >= clip.x + clip.w) continue;
          // The top bit is the leftmost pixel. At zoom 2, x of 0 and 1 both test 0x80.
          line[px] = (bits & (0x80 >> (x / zoom))) ? kInk : kPaper;
        }
      }
    }
  // What was drawn, within the area.
  const int left = std::max(covered.x, clip.x), top = std::max(covered.y, clip.y);
  const int right = std::min(covered.x + covered.w, clip.x + clip.w), bottom = std::min(covered.y + covered.h, clip.y + clip.h);
  if (right <= left || bottom <= top) return {};
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace host::window
