#include "host/window/window_display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>

#include "emu/monitor.h"
#include "host/core/key_record.h"
#include "host/outputs/png.h"
#include "host/core/signals.h"
#include "host/outputs/snapshots.h"
#include "host/screen/status_text.h"
#include "host/term/osd.h"
#include "host/window/blink.h"
#include "host/window/keymap.h"
#include "host/window/osd_pixels.h"
#include "host/window/scaler.h"
#include "host/window/x_errors.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kNoteTime{3000};  // a screenshot's note stays in the title
constexpr milliseconds kIdleInterval{10};  // between looks at the window during a clock wait
constexpr int kSignalLookMs = 200;          // the longest event wait while a key is awaited

// The next free "screenshot-NNNN-mode-XXh.png" in `dir`.
fs::path next_screenshot(const fs::path& dir, uint16_t mode) {
  int highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("screenshot-")) continue;
    int n = 0;
    size_t i = 11;
    while (i < name.size() && i < 20 && name[i] >= '0' && name[i] <= '9') n = n * 10 + (name[i++] - '0');
    highest = std::max(highest, n);
  }
  char name[64];
  std::snprintf(name, sizeof name, "screenshot-%04d-mode-%s.png", highest + 1, mode_name(mode).c_str());
  return dir / name;
}

class WindowDisplay : public Display {
 public:
  explicit WindowDisplay(const WindowOptions& options) : options_(options) {
    notice_.set_duration(options.notice_time);
  }
  ~WindowDisplay() override {
    close();
    if (canvas_) SDL_FreeSurface(canvas_);
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(std::string* why) {
    // A desktop to open the window on; SDL_VIDEODRIVER may name another
    // target (such as a framebuffer console) on purpose.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!graphical_display_named() && !(driver && *driver)) {
      if (why) *why = "no desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    // The host's own signal handling stays: SDL installs none.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Before SDL's X driver starts: it keeps the handler it finds and puts
    // it back when it closes its connections, which is when the error shows.
    window::forgive_late_wakeups();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (why) *why = SDL_GetError();
      return false;
    }
    sdl_ = true;
    // The picture is drawn here, whole pixels into the window's framebuffer.
    // X has one of its own (shared memory images): no GL context behind it
    // there. Other targets (Wayland) have none and get SDL's texture.
    const char* name = SDL_GetCurrentVideoDriver();
    if (name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "offscreen") == 0))
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return record_.open(options_.record_file, why);
  }

  void present(const emu::Frame& frame) override {
    if (closed_) return;
    ensure_window();
    const auto now = Clock::now();
    note_frame(frame, &status_);
    const bool new_signal = notice_.note(frame, now);
    const bool same = have_frame_ && frame.rgb == frame_.rgb && frame.width == frame_.width &&
                      frame.height == frame_.height && frame.in_range == frame_.in_range &&
                      frame.cells == frame_.cells && frame.cursor_visible == frame_.cursor_visible &&
                      frame.cursor_col == frame_.cursor_col && frame.cursor_row == frame_.cursor_row &&
                      frame.blink_enabled == frame_.blink_enabled;
    if (!same || new_signal || !have_frame_) {
      if (!have_frame_ || frame.mode != frame_.mode || !same) {
        // A new picture starts its blink with everything shown.
        chars_on_ = cursor_on_ = true;
        next_cursor_ = now + window::cursor_half_period(frame);
        next_chars_ = now + window::char_half_period(frame);
      }
      frame_ = frame;
      have_frame_ = true;
      redraw_all();
    }
    update_title();
    pump(0);
  }

  std::optional<uint16_t> read_key(int timeout_ms) override { return next_key(timeout_ms); }

  void idle() override {
    if (closed_ || !window_) return;
    // The clock is read about a thousand times a second while it is waited
    // on; a look at the window every few milliseconds is enough.
    const auto now = Clock::now();
    if (now < next_idle_) return;
    next_idle_ = now + kIdleInterval;
    pump(0);
    service(now);
    if (closed_) {
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
  }

  // The PC's bell, where there is no speaker: the desktop is asked to draw
  // attention to the window for a moment.
  void bell() override {
    if (window_) SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
  }

  void close() override {
    closed_ = true;
    record_.close();
    if (window_) {
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
  }

  // Keys typed before the close still go to the program first.
  bool input_ended() const override { return closed_ && keys_.empty(); }

  void set_status(const StatusInfo& info) override {
    status_ = info;
    update_title();
  }

 private:
  // A key within `timeout_ms` (0: only what is there, -1: no limit); nullopt
  // when none came in time or the window is closed. Sleeps in the event
  // wait until an event or the next thing the screen must do.
  std::optional<uint16_t> next_key(int timeout_ms) {
    ensure_window();
    update_title();
    const auto deadline = timeout_ms < 0 ? Clock::time_point::max() : Clock::now() + milliseconds(timeout_ms);
    for (bool first = true;; first = false) {
      if (!keys_.empty() || closed_) break;
      if (stop_signal()) break;  // the run is ending: no more waiting
      const auto now = Clock::now();
      service(now);
      if (!first && now >= deadline) break;
      const auto until = std::min(deadline, next_due());
      // A signal does not cut SDL's event wait short: look for one at least
      // a few times a second.
      int wait = kSignalLookMs;
      if (until <= now)
        wait = 0;
      else if (until != Clock::time_point::max())
        wait = static_cast<int>(std::min<int64_t>(std::chrono::duration_cast<milliseconds>(until - now).count() + 1, kSignalLookMs));
      pump(wait);
    }
    if (closed_ && window_) {
      // Closed by the user: gone at once, while the run ends.
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    if (keys_.empty()) return std::nullopt;
    const uint16_t key = keys_.front();
    keys_.pop_front();
    status_.awaiting = Awaiting::kNothing;  // the key the program waited for is taken
    update_title();
    return key;
  }

  // Waits up to `wait_ms` for the first event (-1: for ever), then takes
  // every event that is there.
  void pump(int wait_ms) {
    SDL_Event ev;
    bool got = wait_ms == 0 ? SDL_PollEvent(&ev) != 0
                            : (wait_ms < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, wait_ms)) != 0;
    while (got) {
      handle(ev);
      got = SDL_PollEvent(&ev) != 0;
    }
  }

  void handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED) {
          redraw_all();
        } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
          if (surface()) SDL_UpdateWindowSurface(window_);
        }
        break;
      case SDL_KEYDOWN: key_down(ev.key); break;
      default: break;
    }
  }

  void key_down(const SDL_KeyboardEvent& k) {
    const SDL_Scancode sc = k.keysym.scancode;
    const uint16_t mods = k.keysym.mod;
    const bool alt = mods & KMOD_ALT, ctrl = mods & KMOD_CTRL;
    if (alt && !ctrl && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
      if (!k.repeat) toggle_full_screen();
      return;
    }
    if (ctrl && !alt && sc == SDL_SCANCODE_F5) {
      if (!k.repeat) screenshot();
      return;
    }
    const std::optional<uint16_t> word = window::key_word(sc, mods);
    if (!word) return;
    if (!record_.note(*word)) return;  // not in a script: dropped, so a replay stays exact
    keys_.push_back(*word);
  }

  void toggle_full_screen() {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_all();
  }

  void screenshot() {
    if (!have_frame_) return;
    const fs::path dir = options_.screenshot_dir.empty() ? fs::path(".") : fs::path(options_.screenshot_dir);
    const fs::path path = next_screenshot(dir, frame_.mode);
    std::string error;
    if (write_png_file(path, frame_, &error)) {
      note_ = "screenshot " + path.string();
    } else {
      note_ = "no screenshot: " + error;
      std::fprintf(stderr, "vtu: %s\n", error.c_str());
    }
    note_until_ = Clock::now() + kNoteTime;
    update_title();
  }

  // The blink phases, the timing notice and the title's note, when due.
  void service(Clock::time_point now) {
    if (!have_frame_) return;
    if (notice_.expire(now)) redraw_all();
    if (!note_.empty() && now >= note_until_) note_.clear();
    update_title();  // also a countdown's next second
    const bool cursor = frame_has_cursor_();
    const bool chars = window::frame_has_blinking_chars(frame_);
    bool changed = false;
    std::pair<int, int> rows{frame_.height, 0};
    auto add = [&](std::pair<int, int> r) {
      rows.first = std::min(rows.first, r.first);
      rows.second = std::max(rows.second, r.second);
    };
    if (cursor && now >= next_cursor_) {
      cursor_on_ = !cursor_on_;
      next_cursor_ = now + window::cursor_half_period(frame_);
      add(window::cursor_rows(frame_));
      changed = true;
    }
    if (chars && now >= next_chars_) {
      chars_on_ = !chars_on_;
      next_chars_ = now + window::char_half_period(frame_);
      add(window::blinking_rows(frame_));
      changed = true;
    }
    if (changed) redraw_rows(rows.first, rows.second);
  }

  bool frame_has_cursor_() const { return window::frame_has_cursor(frame_); }

  Clock::time_point next_due() const {
    Clock::time_point next = std::min(notice_.due(), status_changes_at(status_, Clock::now()));
    if (!note_.empty()) next = std::min(next, note_until_);
    if (have_frame_ && frame_has_cursor_()) next = std::min(next, next_cursor_);
    if (have_frame_ && window::frame_has_blinking_chars(frame_)) next = std::min(next, next_chars_);
    return next;
  }

  void ensure_window() {
    if (window_ || closed_) return;
    int w = 640, h = 480;
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0) {
      // The largest whole multiple of 640x480 that leaves room on the desktop.
      const int k = std::max(1, std::min(desk.w * 9 / 10 / 640, desk.h * 85 / 100 / 480));
      w = 640 * k;
      h = 480 * k;
    }
    // A plain title first: one beyond ASCII set before the window has its
    // first picture reached only the old WM_NAME, not _NET_WM_NAME.
    title_ = "vtu";
    in_utf8([&] {
      window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
      if (window_) SDL_SetWindowTitle(window_, title_.c_str());
    });
    if (!window_) {
      std::fprintf(stderr, "vtu: cannot open the window: %s\n", SDL_GetError());
      closed_ = true;
      return;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_StopTextInput();
    redraw_all();
    update_title();
  }

  std::string title_text() {
    if (!status_.have_signal && have_frame_) note_frame(frame_, &status_);
    std::string title = status_text(status_, Clock::now());
    if (!note_.empty()) title += " \u2014 " + note_;
    return title;
  }

  // X converts titles through the C library's character type: in the "C"
  // locale a title beyond ASCII reaches only the old WM_NAME, so the
  // conversion runs in UTF-8 for the moment.
  template <typename F>
  static void in_utf8(F&& f) {
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = was ? was : "C";
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    f();
    if (utf8) std::setlocale(LC_CTYPE, saved.c_str());
  }

  void update_title() {
    if (!window_) return;
    std::string title = title_text();
    if (title == title_) return;
    title_ = std::move(title);
    in_utf8([&] { SDL_SetWindowTitle(window_, title_.c_str()); });
  }

  SDL_Surface* surface() {
    if (!window_) return nullptr;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return nullptr;
    const Uint32 f = s->format->format;
    if (f != SDL_PIXELFORMAT_RGB888 && f != SDL_PIXELFORMAT_ARGB8888) {
      // Any other layout: drawn in ours and converted on the way.
      if (!canvas_ || canvas_->w != s->w || canvas_->h != s->h) {
        if (canvas_) SDL_FreeSurface(canvas_);
        canvas_ = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_RGB888);
      }
      target_ = s;
      return canvas_;
    }
    target_ = nullptr;
    return s;
  }

  void show(const SDL_Rect* rects, int count) {
    if (target_ && canvas_) SDL_BlitSurface(canvas_, nullptr, target_, nullptr);
    if (count > 0)
      SDL_UpdateWindowSurfaceRects(window_, rects, count);
    else
      SDL_UpdateWindowSurface(window_);
  }

  // The whole window anew.
  void redraw_all() {
    SDL_Surface* s = surface();
    if (!s) return;
    SDL_LockSurface(s);
    uint32_t* px = static_cast<uint32_t*>(s->pixels);
    const int pitch = s->pitch / 4;
    area_ = window::picture_rect(s->w, s->h);
    // Black around the 4:3 area; the area itself is drawn whole below.
    const bool picture = have_frame_ && frame_.width > 0 && frame_.height > 0;
    for (int y = 0; y < s->h; ++y) {
      uint32_t* line = px + static_cast<size_t>(y) * pitch;
      if (!picture || y < area_.y || y >= area_.y + area_.h) {
        std::fill_n(line, s->w, 0u);
      } else {
        std::fill_n(line, area_.x, 0u);
        std::fill(line + area_.x + area_.w, line + s->w, 0u);
      }
    }
    if (have_frame_) draw_picture(px, pitch, 0, frame_.height);
    SDL_UnlockSurface(s);
    show(nullptr, 0);
  }

  // Picture rows [first, last) anew, and the notice over them.
  void redraw_rows(int first, int last) {
    if (last <= first) return;
    SDL_Surface* s = surface();
    if (!s) return;
    SDL_LockSurface(s);
    const window::Rect drawn = draw_picture(static_cast<uint32_t*>(s->pixels), s->pitch / 4, first, last);
    SDL_UnlockSurface(s);
    const SDL_Rect r{drawn.x, drawn.y, drawn.w, drawn.h};
    if (drawn.w > 0 && drawn.h > 0) show(&r, 1);
  }

  window::Rect draw_picture(uint32_t* px, int pitch, int first, int last) {
    if (area_.w <= 0 || area_.h <= 0) return {};
    if (!frame_.in_range) {
      for (int y = 0; y < area_.h; ++y) std::fill_n(px + static_cast<size_t>(area_.y + y) * pitch + area_.x, area_.w, 0u);
      window::draw_notice_pixels(px, pitch, area_, window::NoticePlace::kCentred,
                                 emu::out_of_range_notice(frame_.timing));
      return area_;
    }
    const size_t need = static_cast<size_t>(frame_.width) * static_cast<size_t>(frame_.height) * 3;
    if (frame_.width <= 0 || frame_.height <= 0 || frame_.rgb.size() < need) return {};
    const uint8_t* rgb = frame_.rgb.data();
    if (frame_.text && (!chars_on_ || !cursor_on_)) {
      window::paint_blink(frame_, chars_on_, cursor_on_, blinked_);
      rgb = blinked_.data();
    }
    const window::Rect rows = scaler_.scale(rgb, frame_.width, frame_.height, px, pitch, area_, first, last);
    if (notice_.visible())
      window::draw_notice_pixels(px, pitch, area_, window::NoticePlace::kTopRight, notice_.text());
    return rows;
  }

  WindowOptions options_;
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;
  SDL_Surface* target_ = nullptr;
  KeyRecord record_;
  bool closed_ = false;
  StatusInfo status_;  // what the title says
  std::deque<uint16_t> keys_;

  emu::Frame frame_;
  bool have_frame_ = false;
  window::Rect area_;
  window::Scaler scaler_;
  std::vector<uint8_t> blinked_;
  term::TimingNotice notice_;
  bool chars_on_ = true, cursor_on_ = true;
  Clock::time_point next_cursor_{}, next_chars_{};
  std::string title_, note_;
  Clock::time_point note_until_{};
  Clock::time_point next_idle_{};
};

}  // namespace

bool graphical_display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::unique_ptr<Display> make_window_display(const WindowOptions& options, std::string* why) {
  auto display = std::make_unique<WindowDisplay>(options);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace host
