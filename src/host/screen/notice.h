// The emulated monitor's own on-screen display: the timing notice it shows
// for a moment when a new signal arrives, and "Out of range" in place of a
// picture it cannot sync to, each a line of text in a framed box, white on
// dark grey. Laid out in character cells, which a terminal shows as they are
// and a window draws in the monitor's 8x16 font.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/frame.h"
#include "host/screen/scaler.h"

namespace host::screen {

constexpr emu::Rgb kNoticeInk{0xFF, 0xFF, 0xFF}, kNoticePaper{0x55, 0x55, 0x55};

/// A rectangle of character cells.
struct Box {
  int col = 0, row = 0, cols = 0, rows = 0;
  bool empty() const { return cols <= 0 || rows <= 0; }
  friend bool operator==(const Box&, const Box&) = default;
};

/// The cells both boxes cover (empty when none).
Box intersect(const Box& a, const Box& b);
/// The smallest box that holds both (an empty one adds nothing).
Box enclose(const Box& a, const Box& b);

/// The framed box that holds a line of `length` characters: three rows, the
/// text with two blanks on either side inside a single-line frame.
/// notice_box_top_right puts it one row below the top of `area` and two
/// columns in from its right; notice_box_centred in the middle of `area`.
Box notice_box_top_right(const Box& area, int length);
Box notice_box_centred(const Box& area, int length);

/// The code page 437 character at (col, row) of `box` (from notice_box_*)
/// holding `text`: the frame's lines, the text, blanks.
uint8_t notice_char(const Box& box, const std::string& text, int col, int row);

/// When the timing notice shows: from the first frame of a new signal (the
/// mode, the resolution, interlace or the frequencies as the notice rounds
/// them) for a while, but not while the monitor cannot sync.
class TimingNotice {
 public:
  using Clock = std::chrono::steady_clock;

  /// How long the notice stays; zero shows none.
  void set_duration(Clock::duration d) { duration_ = d; }
  /// Notes the frame's signal at `now`; true when it is a new one.
  bool note(const emu::Frame& frame, Clock::time_point now);
  /// Takes the notice down once its time is up; true when it went just now.
  bool expire(Clock::time_point now);
  bool visible() const { return visible_; }
  const std::string& text() const { return text_; }
  /// When the notice goes; Clock::time_point::max() when none shows.
  Clock::time_point due() const { return visible_ ? until_ : Clock::time_point::max(); }

 private:
  Clock::duration duration_ = std::chrono::seconds(2);
  bool have_signal_ = false;
  uint16_t mode_ = 0;
  std::string text_;  // the notice, which is also what tells one signal from another
  bool visible_ = false;
  Clock::time_point until_{};
};

enum class NoticePlace { kTopRight, kCentred };

/// Draws `text` in its framed box over `area` of `dst` (32-bit pixels
/// 0x00RRGGBB, rows `pitch` pixels apart) in `font` (8x16), at a size that
/// follows the area's: one cell 8x16 pixels at 480 lines, whole multiples in
/// larger areas. Returns the pixels it covers.
Rect draw_notice(uint32_t* dst, int pitch, const Rect& area, NoticePlace place, const std::string& text,
                 const emu::Font& font);

/// What the monitor shows in `area` in place of a picture it cannot sync
/// to: black, with "Out of range  H 57.9 kHz  V 72 Hz" boxed in the middle.
void draw_out_of_range(uint32_t* dst, int pitch, const Rect& area, const emu::MonitorTiming& timing,
                       const emu::Font& font);
/// The same as a picture of its own, `width` x `height`, three bytes a pixel.
std::vector<uint8_t> out_of_range_picture(const emu::MonitorTiming& timing, const emu::Font& font, int width,
                                          int height);

}  // namespace host::screen
