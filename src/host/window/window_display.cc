#include "host/window/window_display.h"

#include <SDL2/SDL.h>
#ifdef VTU_HAVE_XRANDR
#include <SDL2/SDL_syswm.h>
#endif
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
#include "host/core/monitor_text.h"
#include "host/core/quote.h"
#include "host/core/signals.h"
#include "host/outputs/snapshots.h"
#include "host/screen/pixel_screen.h"
#include "host/window/keymap.h"
#include "host/window/output_timing.h"
#include "host/window/x_errors.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kNoteTime{3000};    // a screenshot's note stays in the title
constexpr milliseconds kIdleInterval{10};  // between looks at the window during a clock wait
constexpr int kSignalLookMs = 200;         // the longest event wait while a key is awaited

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
      if (why)
        *why = "cannot open a window on " + (chosen ? "SDL_VIDEODRIVER=" + std::string(driver) : named) + " (" +
               std::string(SDL_GetError()) + ")";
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
    if (options_.exact_timing) {
      std::string no;
      if (!name || std::strcmp(name, "x11") != 0 || !(output_ = window::open_output_timing(&no))) {
        if (why)
          *why =
              no.empty() ? "--exact-timing needs X11 with RandR, not " + std::string(name ? name : "this desktop") : no;
        return false;
      }
      if (options_.force_timing)
        tell(
            "--force-timing: signals the output's monitor cannot take are sent all the same; an old "
            "fixed-frequency monitor can be damaged by a signal it cannot take");
    }
    return record_.open(options_.record_file, why);
  }

  bool wants_signal() const override { return output_ != nullptr; }
  void set_signal(const emu::CardTiming& t) override { signal_ = t; }

  void present(const emu::Frame& frame) override {
    if (closed_) return;
    ensure_window();
    follow_signal(frame);
    const bool refusal_changed = screen_.set_refused(refused_);
    screen_.set_fill(output_ && output_->switched());
    if (screen_.present(frame, Clock::now()) || refusal_changed) redraw_all();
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
    // The output's own mode first, while the window still covers it.
    if (output_) output_->restore();
    if (window_) {
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
  }

  // Keys typed before the close still go to the program first.
  bool input_ended() const override { return (closed_ || keyless_ended_) && keys_.empty(); }
  bool closed_by_user() const override { return user_closed_ && input_ended(); }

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
        wait = static_cast<int>(
            std::min<int64_t>(std::chrono::duration_cast<milliseconds>(until - now).count() + 1, kSignalLookMs));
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
      case SDL_QUIT: closed_ = user_closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = user_closed_ = true;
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
    // Out of full screen the output has its own mode again, before the
    // window shrinks.
    if (full && output_) back_to_own_mode(false);
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (screen_.has_frame() && output_) {
      follow_signal(screen_.frame());
      screen_.set_refused(refused_);
      screen_.set_fill(output_->switched());
    }
    redraw_all();
  }

  // One line on standard error.
  static void tell(const std::string& message) { std::fprintf(stderr, "vtu: %s\n", message.c_str()); }
  // The same line only once in a row.
  void tell_once(const std::string& message) {
    if (message == last_told_) return;
    last_told_ = message;
    tell(message);
  }

  // The X window of the SDL window, 0 without one.
  unsigned long x_window() {
#ifdef VTU_HAVE_XRANDR
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window_ && SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
      return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
  }

  // The output's own mode again; with `cover` the window over it again.
  void back_to_own_mode(bool cover) {
    if (!output_ || !output_->switched()) return;
    output_->restore();
    sent_.clear();
    if (cover) output_->cover(x_window());
  }

  // --exact-timing: the output under the full-screen window follows the
  // card's signal of each extended mode it shows, as far as its monitor
  // can take it; everything else has the output's own mode.
  void follow_signal(const emu::Frame& frame) {
    if (!output_ || !window_) return;
    refused_ = false;
    exact_note_.clear();
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) {
      back_to_own_mode(false);
      return;
    }
    if (!chosen_) {
      int x = 0, y = 0, w = 0, h = 0;
      SDL_GetWindowPosition(window_, &x, &y);
      SDL_GetWindowSize(window_, &w, &h);
      std::string why;
      if (!output_->choose_output(x + w / 2, y + h / 2, &why)) {
        tell_once("--exact-timing: " + why);
        return;
      }
      chosen_ = true;
      // Full screen is the output's area, with or without a window manager
      // to see to it.
      output_->cover(x_window());
      const std::string& out = output_->output_name();
      if (output_->output_edid())
        tell("--exact-timing: the monitor on " + out + " is " + monitor_label(emu::Monitor(output_->output_edid())));
      else
        tell("--exact-timing: " + out + ": " + output_->edid_problem() +
             "; the machine's monitor judges for the one on it");
    }
    const std::string& out = output_->output_name();
    const window::TimingChoice c =
        window::choose_timing(frame, signal_, out, output_->output_edid(), options_.force_timing);
    const std::string name = window::output_mode_name(frame);
    if (!c.send) {
      back_to_own_mode(true);
      refused_ = c.monitor_refuses;
      if (!c.why.empty()) {
        exact_note_ = out + " not switched";
        tell_once(mode_name(frame.mode) + " is not sent to " + out + ": " + c.why);
      }
      return;
    }
    // A signal the output runs already stays as it is, whatever its name:
    // the monitor need not sync again.
    const std::string line = emu::modeline(signal_, "");
    if (output_->switched() && line == sent_) {
      exact_note_ = out + " at " + sent_name_;
      return;
    }
    if (c.forced) tell_once("--force-timing: " + mode_name(frame.mode) + " goes to " + out + " though " + c.why);
    std::string why;
    if (!output_->send(signal_, name, &why)) {
      // Nothing half done: the output's own mode, not the last one sent.
      output_->restore();
      sent_.clear();
      output_->cover(x_window());
      exact_note_ = out + " not switched";
      tell_once(mode_name(frame.mode) + " is not sent to " + out + ": " + why);
      return;
    }
    if (!told_restore_) {
      told_restore_ = true;
      tell(out +
           " takes the card's signals now; its own mode comes back at the end. Should vtu be killed, "
           "give it back with: xrandr --output " +
           out + " --auto");
    }
    sent_ = line;
    sent_name_ = name;
    last_told_.clear();
    exact_note_ = out + " at " + name;
    output_->cover(x_window());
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
      window_ = SDL_CreateWindow(
          title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (output_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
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
    if (!exact_note_.empty()) title += " \u2014 " + exact_note_;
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
  bool user_closed_ = false;  // by the window's close button or the desktop
  std::deque<uint16_t> keys_;

  screen::PixelScreen screen_;  // what the window shows, and the title's status line
  std::string title_, note_;
  Clock::time_point note_until_{};
  Clock::time_point next_idle_{};

  // --exact-timing.
  std::unique_ptr<window::OutputTiming> output_;
  emu::CardTiming signal_;  // of the frame presented next
  bool chosen_ = false;     // the output is chosen
  bool refused_ = false;    // its monitor cannot take this frame's signal: "Out of range"
  bool told_restore_ = false;
  std::string sent_;        // the Modeline the output runs (without its name), "" its own mode
  std::string sent_name_;   // the name it runs under
  std::string exact_note_;  // what the title says of the output
  std::string last_told_;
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
