#include "host/window/window_display.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>

#include "host/core/key_record.h"
#include "host/core/mode_name.h"
#include "host/core/quote.h"
#include "host/core/signals.h"
#include "host/outputs/snapshots.h"
#include "host/screen/pixel_screen.h"
#include "host/window/keymap.h"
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

// "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0" or both, for a message.
std::string desktop_named() {
  std::string out;
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) out += (out.empty() ? "" : " or ") + std::string(name) + "=" + shown_text(v);
  }
  return out;
}

// The drivers of the desktops the environment names, Wayland first.
std::string desktop_drivers() {
  std::string out;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x = std::getenv("DISPLAY");
  if (wayland && *wayland) out = "wayland";
  if (x && *x) out += out.empty() ? "x11" : ",x11";
  return out;
}

// Runs `call` with SDL's messages and those of the libraries beneath it
// (Xlib, libwayland) kept off the user's terminal: they write to standard
// error themselves. What went wrong is in SDL_GetError.
bool quietly(bool (*call)()) {
  SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) ::dup2(null, 2);
  const bool ok = call();
  if (saved >= 0) {
    ::dup2(saved, 2);
    ::close(saved);
  }
  if (null >= 0) ::close(null);
  return ok;
}

class WindowDisplay : public Display {
 public:
  explicit WindowDisplay(const WindowOptions& options) : options_(options), screen_(options.notice_time) {}
  ~WindowDisplay() override {
    close();
    if (canvas_) SDL_FreeSurface(canvas_);
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(std::string* why) {
    // A desktop to open the window on; SDL_VIDEODRIVER may name another
    // target (such as a framebuffer console) on purpose.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool chosen = driver && *driver;
    if (!graphical_display_named() && !chosen) {
      if (why) *why = "no desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    // The host's own signal handling stays: SDL installs none.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Only the desktop the environment names: SDL would else go on to a
    // driver that opens no window at all (offscreen), and the run would wait
    // for keys that never come.
    const std::string named = desktop_named();
    if (!chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, desktop_drivers().c_str());
    // Before SDL's X driver starts: it keeps the handler it finds and puts
    // it back when it closes its connections, which is when the error shows.
    window::forgive_late_wakeups();
    if (!quietly([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; })) {
      if (why) *why = "cannot open a window on " + (chosen ? "SDL_VIDEODRIVER=" + std::string(driver) : named) +
                      " (" + std::string(SDL_GetError()) + ")";
      return false;
    }
    sdl_ = true;
    // A driver without a keyboard (offscreen, dummy): a wait for a key is
    // the end of the input.
    const char* current = SDL_GetCurrentVideoDriver();
    keyless_ = current && (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0);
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
    if (screen_.present(frame, Clock::now())) redraw_all();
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
  bool input_ended() const override { return (closed_ || keyless_ended_) && keys_.empty(); }

  void set_status(const StatusInfo& info) override {
    screen_.set_status(info);
    update_title();
  }

 private:
  // A key within `timeout_ms` (0: only what is there, -1: no limit); nullopt
  // when none came in time or the window is closed. Sleeps in the event
  // wait until an event or the next thing the screen must do.
  std::optional<uint16_t> next_key(int timeout_ms) {
    ensure_window();
    update_title();
    if (keyless_ && timeout_ms < 0 && keys_.empty()) {
      keyless_ended_ = true;
      return std::nullopt;
    }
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
    screen_.key_taken();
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
    if (!screen_.has_frame()) return;
    const fs::path dir = options_.screenshot_dir.empty() ? fs::path(".") : fs::path(options_.screenshot_dir);
    const fs::path path = next_screenshot(dir, screen_.frame().mode);
    std::string error;
    if (write_png_file(path, screen_.frame(), &error)) {
      note_ = "screenshot " + path.string();
    } else {
      note_ = "no screenshot: " + error;
      std::fprintf(stderr, "vtu: %s\n", error.c_str());
    }
    note_until_ = Clock::now() + kNoteTime;
    update_title();
  }

  // What the monitor does by itself (the notice going, blinking) and the
  // title's note, when due.
  void service(Clock::time_point now) {
    if (!screen_.has_frame()) return;
    const screen::PixelScreen::Change change = screen_.advance(now);
    if (!note_.empty() && now >= note_until_) note_.clear();
    update_title();  // also a countdown's next second
    if (change.all)
      redraw_all();
    else
      redraw_rows(change.first, change.last);
  }

  Clock::time_point next_due() const {
    Clock::time_point next = screen_.due(Clock::now());
    if (!note_.empty()) next = std::min(next, note_until_);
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
    std::string title = screen_.title(Clock::now());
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
    screen_.draw(static_cast<uint32_t*>(s->pixels), s->pitch / 4, s->w, s->h);
    SDL_UnlockSurface(s);
    show(nullptr, 0);
  }

  // Picture rows [first, last) anew, and the notice over them.
  void redraw_rows(int first, int last) {
    if (last <= first) return;
    SDL_Surface* s = surface();
    if (!s) return;
    SDL_LockSurface(s);
    const screen::Rect drawn = screen_.draw_rows(static_cast<uint32_t*>(s->pixels), s->pitch / 4, first, last);
    SDL_UnlockSurface(s);
    const SDL_Rect r{drawn.x, drawn.y, drawn.w, drawn.h};
    if (drawn.w > 0 && drawn.h > 0) show(&r, 1);
  }

  WindowOptions options_;
  bool sdl_ = false;
  bool keyless_ = false, keyless_ended_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;
  SDL_Surface* target_ = nullptr;
  KeyRecord record_;
  bool closed_ = false;
  std::deque<uint16_t> keys_;

  screen::PixelScreen screen_;  // what the window shows, and the title's status line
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
