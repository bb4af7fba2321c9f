// The window of the browser's build: the emulated monitor on the page's
// canvas, the PC keyboard behind it. The page (web/page/vtu_page.js) keeps
// the canvas and the key events; the picture, its blinking, the notices and
// the title are the shared screen pipeline's (screen::PixelScreen), the
// keys the PC key table's by KeyboardEvent.code.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/core/key_record.h"
#include "host/core/mode_name.h"
#include "host/outputs/snapshots.h"
#include "host/screen/pc_keys.h"
#include "host/screen/pixel_screen.h"
#include "host/window/window_display.h"

namespace {

// The page's side (web/page/vtu_page.js, through web/library_vtu.js).
extern "C" {
// The canvas's size in its own pixels.
int vtu_page_canvas_width();
int vtu_page_canvas_height();
// Puts rows [y, y + rows) of the RGBA picture `w` x `h` on the canvas.
void vtu_page_draw(const uint8_t* rgba, int w, int h, int y, int rows);
// The title line, and a file of the page's memory offered as a download.
void vtu_page_title(const char* text);
void vtu_page_download(const char* path);
void vtu_page_bell();
// The text dump of a text screen (empty for a picture): the characters are
// the canvas's text for whoever cannot see it.
void vtu_page_screen_text(const char* text);
// The next key press: its KeyboardEvent.code into `code` (`size` bytes)
// and kShift | kCtrl | ... in *mods; false when none is waiting.
bool vtu_page_next_key(char* code, int size, int* mods);
}

// The modifier bits of vtu_page_next_key.
constexpr int kShift = 1, kCtrl = 2, kAlt = 4, kNumLock = 8, kCapsLock = 16;

// Gives the page back until a key comes, the canvas changes size or `ms`
// have passed (-1: no limit).
// clang-format off
EM_ASYNC_JS(void, vtu_page_wait, (int ms), { await new Promise(resolve => Module.vtuPage.wait(ms, resolve)); });
// clang-format on

namespace fs = std::filesystem;
namespace screen = host::screen;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kNoteTime{3000};  // a screenshot's note stays in the title

// The next free "screenshot-NNNN-mode-XXh.png" in `dir`.
fs::path next_screenshot(const fs::path& dir, uint16_t mode) {
  int highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    int n = 0;
    if (std::sscanf(it->path().filename().c_str(), "screenshot-%d-", &n) == 1) highest = std::max(highest, n);
  }
  char name[64];
  std::snprintf(name, sizeof name, "screenshot-%04d-mode-%s.png", highest + 1, host::mode_name(mode).c_str());
  return dir / name;
}

class WebDisplay : public host::Display {
 public:
  explicit WebDisplay(const host::WindowOptions& options) : options_(options), screen_(options.notice_time) {}

  bool open(std::string* why) { return record_.open(options_.record_file, why); }

  void present(const emu::Frame& frame) override {
    if (screen_.present(frame, Clock::now())) {
      redraw_all();
      vtu_page_screen_text(host::text_dump(screen_.frame()).c_str());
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
      wait_until(std::min(deadline, next_due(now)), now);
    }
    if (keys_.empty()) return std::nullopt;
    const uint16_t key = keys_.front();
    keys_.pop_front();
    screen_.key_taken();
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
        wait_until(std::min(end, next_due(now)), now);
      }
    };
  }

  void bell() override { vtu_page_bell(); }

  void close() override { record_.close(); }

  void set_status(const host::StatusInfo& info) override {
    screen_.set_status(info);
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

  Clock::time_point next_due(Clock::time_point now) const {
    Clock::time_point next = screen_.due(now);
    if (!note_.empty()) next = std::min(next, note_until_);
    return next;
  }

  void take_events() {
    char code[32];
    int mods = 0;
    while (vtu_page_next_key(code, sizeof code, &mods)) key_down(code, mods);
    if (width_ != vtu_page_canvas_width() || height_ != vtu_page_canvas_height()) redraw_all();
  }

  void key_down(std::string_view code, int mods) {
    const screen::Modifiers m{(mods & kShift) != 0, (mods & kCtrl) != 0, (mods & kAlt) != 0, (mods & kNumLock) != 0,
                              (mods & kCapsLock) != 0};
    if (m.ctrl && !m.alt && code == "F5") {
      screenshot();
      return;
    }
    const std::optional<uint16_t> word = screen::key_word(screen::pc_key_named(code), m);
    if (!word) return;
    if (!record_.note(*word)) return;  // not in a script: dropped, so a replay stays exact
    keys_.push_back(*word);
  }

  void screenshot() {
    if (!screen_.has_frame()) return;
    const fs::path dir = options_.screenshot_dir.empty() ? fs::path(".") : fs::path(options_.screenshot_dir);
    const fs::path path = next_screenshot(dir, screen_.frame().mode);
    std::string error;
    if (host::write_png_file(path, screen_.frame(), &error)) {
      note_ = "screenshot " + path.filename().string();
      vtu_page_download(path.c_str());
    } else {
      note_ = "no screenshot: " + error;
    }
    note_until_ = Clock::now() + kNoteTime;
    update_title();
  }

  // What changed by itself (blinking, the notice going), and the title.
  void service(Clock::time_point now) {
    if (!note_.empty() && now >= note_until_) note_.clear();
    update_title();
    if (!screen_.has_frame()) return;
    const screen::PixelScreen::Change change = screen_.advance(now);
    if (change.all) {
      redraw_all();
    } else if (change.any()) {
      const screen::Rect drawn = screen_.draw_rows(pixels_.data(), width_, change.first, change.last);
      show(drawn.y, drawn.h);
    }
  }

  void update_title() {
    std::string title = screen_.title(Clock::now());
    if (!note_.empty()) title += " \u2014 " + note_;
    if (title == title_) return;
    title_ = std::move(title);
    vtu_page_title(title_.c_str());
  }

  void redraw_all() {
    width_ = std::max(1, vtu_page_canvas_width());
    height_ = std::max(1, vtu_page_canvas_height());
    pixels_.assign(static_cast<size_t>(width_) * height_, 0u);
    screen_.draw(pixels_.data(), width_, width_, height_);
    show(0, height_);
  }

  // Canvas rows [y, y + h) to the page, as the bytes R, G, B, A.
  void show(int y, int h) {
    y = std::clamp(y, 0, height_);
    h = std::clamp(h, 0, height_ - y);
    if (h == 0) return;
    rgba_.resize(pixels_.size());
    for (size_t i = static_cast<size_t>(y) * width_, end = static_cast<size_t>(y + h) * width_; i < end; ++i) {
      const uint32_t p = pixels_[i];  // 0x00RRGGBB
      rgba_[i] = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    }
    vtu_page_draw(reinterpret_cast<const uint8_t*>(rgba_.data()), width_, height_, y, h);
  }

  host::WindowOptions options_;
  host::KeyRecord record_;
  screen::PixelScreen screen_;
  std::deque<uint16_t> keys_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_, rgba_;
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
