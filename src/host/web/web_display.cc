// The window of the browser's build: the emulated monitor on the page's
// canvas, the PC keyboard behind it. The page (web/page/) keeps the canvas
// and the key events; this side draws with the window's own scaling,
// blinking and notices and reads the keys through the window's key table.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "emu/monitor.h"
#include "host/core/key_record.h"
#include "host/core/mode_name.h"
#include "host/outputs/png.h"
#include "host/outputs/snapshots.h"
#include "host/screen/status_text.h"
#include "host/term/osd.h"
#include "host/window/blink.h"
#include "host/window/keymap.h"

#include <SDL2/SDL_keycode.h>
#include "host/window/osd_pixels.h"
#include "host/window/scaler.h"
#include "host/window/window_display.h"

namespace {

// The page's side (web/page/vtu_page.js, through web/library_vtu.js).
extern "C" {
// The canvas's size in its own pixels.
int vtu_page_canvas_width();
int vtu_page_canvas_height();
// Puts rows [y, y + h) of the RGBA picture `w` pixels wide on the canvas.
void vtu_page_draw(const uint8_t* rgba, int w, int h, int y, int rows);
// The title line, and a file of the page's memory offered as a download.
void vtu_page_title(const char* text);
void vtu_page_download(const char* path);
void vtu_page_bell();
// The text dump of a text screen (empty for a picture): the characters are
// the canvas's text for whoever cannot see it.
void vtu_page_screen_text(const char* text);
// The next key press: its KeyboardEvent.code as a USB usage (SDL's
// scancodes are those numbers) and SDL's modifier bits; false when none.
bool vtu_page_next_key(int* usage, int* mods);
}

// Gives the page back until a key comes, the canvas changes size or `ms`
// have passed (-1: no limit).
EM_ASYNC_JS(void, vtu_page_wait, (int ms), { await new Promise(resolve => Module.vtuPage.wait(ms, resolve)); });

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kNoteTime{3000};  // a screenshot's note stays in the title

// The next free "screenshot-NNNN-mode-XXh.png" in `dir`.
fs::path next_screenshot(const fs::path& dir, uint16_t mode) {
  int highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int n = 0;
    if (std::sscanf(name.c_str(), "screenshot-%d-", &n) == 1) highest = std::max(highest, n);
  }
  char name[64];
  std::snprintf(name, sizeof name, "screenshot-%04d-mode-%s.png", highest + 1, host::mode_name(mode).c_str());
  return dir / name;
}

class WebDisplay : public host::Display {
 public:
  explicit WebDisplay(const host::WindowOptions& options) : options_(options) {
    notice_.set_duration(options.notice_time);
  }

  bool open(std::string* why) { return record_.open(options_.record_file, why); }

  void present(const emu::Frame& frame) override {
    const auto now = Clock::now();
    host::note_frame(frame, &status_);
    const bool new_signal = notice_.note(frame, now);
    const bool same = have_frame_ && frame.rgb == frame_.rgb && frame.width == frame_.width &&
                      frame.height == frame_.height && frame.in_range == frame_.in_range &&
                      frame.cells == frame_.cells && frame.cursor_visible == frame_.cursor_visible &&
                      frame.cursor_col == frame_.cursor_col && frame.cursor_row == frame_.cursor_row &&
                      frame.blink_enabled == frame_.blink_enabled;
    if (!same || new_signal || !have_frame_) {
      if (!have_frame_ || frame.mode != frame_.mode || !same) {
        chars_on_ = cursor_on_ = true;  // a new picture starts its blink with everything shown
        next_cursor_ = now + host::window::cursor_half_period(frame);
        next_chars_ = now + host::window::char_half_period(frame);
      }
      frame_ = frame;
      have_frame_ = true;
      redraw_all();
      vtu_page_screen_text(host::text_dump(frame_).c_str());
    }
    update_title();
  }

  std::optional<uint16_t> read_key(int timeout_ms) override {
    update_title();
    const auto deadline = timeout_ms < 0 ? Clock::time_point::max() : Clock::now() + milliseconds(timeout_ms);
    for (bool first = true;; first = false) {
      take_events();
      if (!keys_.empty()) break;
      const auto now = Clock::now();
      service(now);
      if (!first && now >= deadline) break;
      wait_until(std::min(deadline, next_due()), now);
    }
    if (keys_.empty()) return std::nullopt;
    const uint16_t key = keys_.front();
    keys_.pop_front();
    status_.awaiting = host::Awaiting::kNothing;  // the key the program waited for is taken
    update_title();
    return key;
  }

  void idle() override {
    take_events();
    service(Clock::now());
  }

  // The clock's rest: the page is given back until the seconds field turns,
  // woken meanwhile only for what the screen must do (blinking, a notice).
  emu::Clock::Rest clock_rest() override {
    return [this](int until_turn_ms) {
      const auto end = Clock::now() + milliseconds(until_turn_ms);
      for (;;) {
        take_events();
        const auto now = Clock::now();
        service(now);
        if (now >= end) return;
        wait_until(std::min(end, next_due()), now);
      }
    };
  }

  void bell() override { vtu_page_bell(); }

  void close() override { record_.close(); }

  void set_status(const host::StatusInfo& info) override {
    status_ = info;
    update_title();
  }

 private:
  void wait_until(Clock::time_point until, Clock::time_point now) {
    if (until == Clock::time_point::max()) {
      vtu_page_wait(-1);
      return;
    }
    const auto ms = std::chrono::duration_cast<milliseconds>(until - now).count() + 1;
    vtu_page_wait(static_cast<int>(std::clamp<int64_t>(ms, 0, 1 << 30)));
  }

  void take_events() {
    int usage = 0, mods = 0;
    while (vtu_page_next_key(&usage, &mods)) key_down(static_cast<SDL_Scancode>(usage), static_cast<uint16_t>(mods));
    if (canvas_w_ != vtu_page_canvas_width() || canvas_h_ != vtu_page_canvas_height()) redraw_all();
  }

  void key_down(SDL_Scancode sc, uint16_t mods) {
    const bool alt = mods & KMOD_ALT, ctrl = mods & KMOD_CTRL;
    if (ctrl && !alt && sc == SDL_SCANCODE_F5) {
      screenshot();
      return;
    }
    const std::optional<uint16_t> word = host::window::key_word(sc, mods);
    if (!word) return;
    if (!record_.note(*word)) return;  // not in a script: dropped, so a replay stays exact
    keys_.push_back(*word);
  }

  void screenshot() {
    if (!have_frame_) return;
    const fs::path dir = options_.screenshot_dir.empty() ? fs::path(".") : fs::path(options_.screenshot_dir);
    const fs::path path = next_screenshot(dir, frame_.mode);
    std::string error;
    if (host::write_png_file(path, frame_, &error)) {
      note_ = "screenshot " + path.filename().string();
      vtu_page_download(path.c_str());
    } else {
      note_ = "no screenshot: " + error;
    }
    note_until_ = Clock::now() + kNoteTime;
    update_title();
  }

  // The blink phases, the timing notice and the title's note, when due.
  void service(Clock::time_point now) {
    if (!have_frame_) return;
    if (notice_.expire(now)) redraw_all();
    if (!note_.empty() && now >= note_until_) note_.clear();
    update_title();
    bool changed = false;
    std::pair<int, int> rows{frame_.height, 0};
    auto add = [&](std::pair<int, int> r) {
      rows.first = std::min(rows.first, r.first);
      rows.second = std::max(rows.second, r.second);
    };
    if (host::window::frame_has_cursor(frame_) && now >= next_cursor_) {
      cursor_on_ = !cursor_on_;
      next_cursor_ = now + host::window::cursor_half_period(frame_);
      add(host::window::cursor_rows(frame_));
      changed = true;
    }
    if (host::window::frame_has_blinking_chars(frame_) && now >= next_chars_) {
      chars_on_ = !chars_on_;
      next_chars_ = now + host::window::char_half_period(frame_);
      add(host::window::blinking_rows(frame_));
      changed = true;
    }
    if (changed) redraw_rows(rows.first, rows.second);
  }

  Clock::time_point next_due() const {
    Clock::time_point next = std::min(notice_.due(), host::status_changes_at(status_, Clock::now()));
    if (!note_.empty()) next = std::min(next, note_until_);
    if (have_frame_ && host::window::frame_has_cursor(frame_)) next = std::min(next, next_cursor_);
    if (have_frame_ && host::window::frame_has_blinking_chars(frame_)) next = std::min(next, next_chars_);
    return next;
  }

  void update_title() {
    if (!status_.have_signal && have_frame_) host::note_frame(frame_, &status_);
    std::string title = host::status_text(status_, Clock::now());
    if (!note_.empty()) title += " \u2014 " + note_;
    if (title == title_) return;
    title_ = std::move(title);
    vtu_page_title(title_.c_str());
  }

  // The whole canvas anew: black around the 4:3 area, the picture in it.
  void redraw_all() {
    canvas_w_ = std::max(1, vtu_page_canvas_width());
    canvas_h_ = std::max(1, vtu_page_canvas_height());
    pixels_.assign(static_cast<size_t>(canvas_w_) * canvas_h_, 0u);
    area_ = host::window::picture_rect(canvas_w_, canvas_h_);
    if (have_frame_) draw_picture(0, frame_.height);
    show(0, canvas_h_);
  }

  void redraw_rows(int first, int last) {
    if (last <= first) return;
    const host::window::Rect drawn = draw_picture(first, last);
    if (drawn.h > 0) show(drawn.y, drawn.h);
  }

  host::window::Rect draw_picture(int first, int last) {
    uint32_t* px = pixels_.data();
    if (area_.w <= 0 || area_.h <= 0) return {};
    if (!frame_.in_range) {
      for (int y = 0; y < area_.h; ++y)
        std::fill_n(px + static_cast<size_t>(area_.y + y) * canvas_w_ + area_.x, area_.w, 0u);
      host::window::draw_notice_pixels(px, canvas_w_, area_, host::window::NoticePlace::kCentred,
                                       emu::out_of_range_notice(frame_.timing));
      return area_;
    }
    const size_t need = static_cast<size_t>(frame_.width) * static_cast<size_t>(frame_.height) * 3;
    if (frame_.width <= 0 || frame_.height <= 0 || frame_.rgb.size() < need) return {};
    const uint8_t* rgb = frame_.rgb.data();
    if (frame_.text && (!chars_on_ || !cursor_on_)) {
      host::window::paint_blink(frame_, chars_on_, cursor_on_, blinked_);
      rgb = blinked_.data();
    }
    host::window::Rect rows = scaler_.scale(rgb, frame_.width, frame_.height, px, canvas_w_, area_, first, last);
    if (notice_.visible()) {
      const host::window::Rect box = host::window::draw_notice_pixels(px, canvas_w_, area_,
                                                                      host::window::NoticePlace::kTopRight,
                                                                      notice_.text());
      const int top = std::min(rows.y, box.y), bottom = std::max(rows.y + rows.h, box.y + box.h);
      rows.y = top;
      rows.h = bottom - top;
    }
    return rows;
  }

  // Canvas rows [y, y + h) to the page, as the bytes R, G, B, A.
  void show(int y, int h) {
    y = std::clamp(y, 0, canvas_h_);
    h = std::clamp(h, 0, canvas_h_ - y);
    if (h == 0) return;
    rgba_.resize(pixels_.size());
    for (size_t i = static_cast<size_t>(y) * canvas_w_, end = static_cast<size_t>(y + h) * canvas_w_; i < end; ++i) {
      const uint32_t p = pixels_[i];  // 0x00RRGGBB
      rgba_[i] = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    }
    vtu_page_draw(reinterpret_cast<const uint8_t*>(rgba_.data()), canvas_w_, canvas_h_, y, h);
  }

  host::WindowOptions options_;
  host::KeyRecord record_;
  host::StatusInfo status_;  // what the title line says
  std::deque<uint16_t> keys_;

  emu::Frame frame_;
  bool have_frame_ = false;
  int canvas_w_ = 0, canvas_h_ = 0;
  std::vector<uint32_t> pixels_, rgba_;
  host::window::Rect area_;
  host::window::Scaler scaler_;
  std::vector<uint8_t> blinked_;
  host::term::TimingNotice notice_;
  bool chars_on_ = true, cursor_on_ = true;
  Clock::time_point next_cursor_{}, next_chars_{};
  std::string title_, note_;
  Clock::time_point note_until_{};
};

}  // namespace

namespace host {

// In the browser the page is the desktop.
bool graphical_display_named() { return true; }

std::unique_ptr<Display> make_window_display(const WindowOptions& options, std::string* why) {
  auto display = std::make_unique<WebDisplay>(options);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace host
