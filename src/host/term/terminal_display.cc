// The terminal display: the emulated monitor live on the controlling terminal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/core/key_record.h"
#include "host/core/signals.h"
#include "host/outputs/png.h"
#include "host/screen/blink.h"
#include "host/screen/display.h"
#include "host/term/caps.h"
#include "host/term/keys.h"
#include "host/term/line_display.h"
#include "host/term/renderer.h"
#include "host/term/terminal.h"
#include "host/term/tty.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFrameInterval{16};  // at most about 60 frames a second

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(const term::Caps& caps, bool ask_terminal, milliseconds notice_time)
      : caps_(caps), ask_terminal_(ask_terminal), notice_time_(notice_time) {}
  ~TerminalDisplay() override { close(); }

  bool open(const std::string& device, const TerminalOptions& options, std::string* why) {
    if (!tty_.open(device, why)) return false;
    return record_.open(options.record_file, why);
  }

  void present(const emu::Frame& frame) override {
    start();
    if (!renderer_) return;
    const Clock::time_point now = Clock::now();
    const bool changed = renderer_->show(frame, now);
    // A new picture starts its blink with everything shown.
    blink_.show(frame, changed, now);
    if (changed) {
      renderer_->set_blink_phase(blink_.chars_on());
      pending_ = true;
    }
    service();
    if (pending_) {
      // The cap: a frame too soon after the last one waits out the rest of
      // the interval here. The program may wait by the clock alone and not
      // come back before its screen should have been seen.
      std::this_thread::sleep_until(last_flush_ + kFrameInterval);
      flush(true);
    }
  }

  std::optional<uint16_t> read_key(int timeout_ms) override {
    start_input();
    const Clock::time_point deadline = Clock::now() + milliseconds(std::max(timeout_ms, 0));
    for (;;) {
      if (stop_signal()) return std::nullopt;  // the run is ending: no more waiting
      service();
      // Sleep until a byte comes, the display's own next piece of work is
      // due (a frame held back, the blink, the notice going) or the caller's
      // time is up, whichever is first.
      int wait = wait_ms();
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        int left_ms = static_cast<int>(std::max<long long>(left, 0));
        wait = wait < 0 ? left_ms : std::min(wait, left_ms);
      }
      bool ended = false;
      term::Pan pan = term::Pan::kNone;
      auto key = term::read_key(tty_, wait, &ended, &pan);
      // Shift and an arrow pans a screen larger than the terminal; where
      // there is nothing to pan it is the arrow.
      if (key && pan != term::Pan::kNone && renderer_ && pan_view(pan)) continue;
      if (key) {
        if (!record_.note(*key)) continue;  // not in a script: dropped, so a replay stays exact
        return key;
      }
      if (ended) {
        // Input closed: hold what is shown, no key will come.
        flush(true);
        return std::nullopt;
      }
      if (timeout_ms >= 0 && Clock::now() >= deadline) {
        service();
        return std::nullopt;
      }
    }
  }

  void set_status(const StatusInfo& status) override {
    status_ = status;
    have_status_ = true;
    update_status(Clock::now());
  }

  void idle() override {
    if (closed_ || !renderer_) return;
    service();
  }

  void bell() override {
    if (closed_) return;
    tty_.write_all("\a");
  }

  /// A line for standard error once the terminal is given back.
  void set_closing_hint(const std::string& hint) { hint_ = hint; }

  void close() override {
    if (closed_) return;
    closed_ = true;
    if (renderer_) flush(true);
    tty_.leave();
    if (!hint_.empty()) std::fprintf(stderr, "vtu: %s\n", hint_.c_str());
    record_.close();
  }

 private:
  void start_input() {
    if (closed_) return;
    tty_.enter_raw();
  }

  void start() {
    if (closed_) return;
    if (tty_.in_screen()) return;
    tty_.enter_screen();
    if (!renderer_) {
      if (ask_terminal_) ask_terminal();
      if (caps_.graphics == term::Graphics::kKitty) tty_.set_uses_kitty(true, caps_.in_tmux);
      renderer_ = std::make_unique<term::Renderer>(caps_, [](const emu::Frame& f) { return encode_png(f); });
      renderer_->set_notice_time(notice_time_);
      if (have_status_) renderer_->set_status(status_text(status_, Clock::now()));
    }
    resize();
  }

  bool pan_view(term::Pan pan) {
    const int dc = pan == term::Pan::kLeft ? -1 : pan == term::Pan::kRight ? 1 : 0;
    const int dr = pan == term::Pan::kUp ? -1 : pan == term::Pan::kDown ? 1 : 0;
    if (!renderer_->pan(dc, dr)) return false;
    pending_ = true;
    flush(true);
    return true;
  }

  // Kitty answers its query before the device attributes; others answer the
  // attributes only, listing 4 when they draw sixel. The true-colour
  // questions come before the attributes too; a terminal that does not
  // know them says nothing.
  void ask_terminal() {
    const bool graphics = !caps_.graphics_known, colour = !caps_.truecolour_known;
    std::string questions;
    if (graphics) questions += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (colour) questions += term::kTruecolourQuestions;
    tty_.write_all(questions + "\x1b[c");
    std::string reply;
    auto deadline = Clock::now() + milliseconds(200);
    while (Clock::now() < deadline) {
      int left = static_cast<int>(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
      int b = tty_.get(std::max(left, 1));
      if (b < 0) break;
      reply += static_cast<char>(b);
      size_t da = reply.find("\x1b[?");
      if (da != std::string::npos && reply.find('c', da) != std::string::npos) break;
    }
    if (colour) caps_.truecolour = term::replies_say_truecolour(reply);
    if (!graphics) return;
    if (reply.find("\x1b_Gi=31;OK") != std::string::npos) {
      caps_.graphics = term::Graphics::kKitty;
    } else if (term::device_attributes_have_sixel(reply)) {
      caps_.graphics = term::Graphics::kSixel;
    } else {
      caps_.graphics = term::Graphics::kSymbols;
    }
  }

  void resize() {
    int cols = 80, rows = 25, xpix = 0, ypix = 0;
    tty_.size(&cols, &rows, &xpix, &ypix);
    renderer_->resize(cols, rows, xpix, ypix);
    pending_ = true;
  }

  // Signals noted since the last look, the blink timer, the timing notice's
  // end, a frame held back.
  void service() {
    if (!renderer_ || closed_) return;
    if (term::Tty::take_resumed()) {
      renderer_->invalidate();
      pending_ = true;
    }
    if (term::Tty::take_resized()) resize();
    auto now = Clock::now();
    if (renderer_->has_blink() && blink_.advance(now).second > 0) {
      renderer_->set_blink_phase(blink_.chars_on());
      pending_ = true;
    }
    if (renderer_->expire(now)) pending_ = true;
    if (have_status_ && now >= status_due_) update_status(now);
    flush(false);
  }

  // How long a blocking read may wait before the display has work.
  int wait_ms() const {
    if (!renderer_ || closed_) return -1;
    auto now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    if (pending_) next = last_flush_ + kFrameInterval;
    if (renderer_->has_blink()) next = std::min(next, blink_.due());
    next = std::min(next, renderer_->notice_due());
    if (have_status_) next = std::min(next, status_due_);
    if (next == Clock::time_point::max()) return -1;
    auto ms = std::chrono::duration_cast<milliseconds>(next - now).count();
    return static_cast<int>(std::max<long long>(ms, 0) + 1);
  }

  void flush(bool force) {
    if (!pending_ || !renderer_ || !tty_.in_screen()) return;
    auto now = Clock::now();
    if (!force && now - last_flush_ < kFrameInterval) return;
    std::string bytes;
    renderer_->flush(bytes);
    if (renderer_->title_saved()) tty_.set_saved_title();
    if (renderer_->cursor_shape_set()) tty_.set_changed_cursor_shape();
    tty_.write_all(bytes);
    pending_ = false;
    last_flush_ = now;
  }

  // The status line's text now, and when it changes by itself next.
  void update_status(Clock::time_point now) {
    status_due_ = status_changes_at(status_, now);
    if (!renderer_) return;
    renderer_->set_status(status_text(status_, now));
    pending_ = true;
  }

  term::Caps caps_;
  bool ask_terminal_;
  std::string hint_;
  StatusInfo status_;
  bool have_status_ = false;
  Clock::time_point status_due_ = Clock::time_point::max();
  milliseconds notice_time_;
  term::Tty tty_;
  std::unique_ptr<term::Renderer> renderer_;
  KeyRecord record_;
  bool pending_ = false;
  bool closed_ = false;
  screen::BlinkClock blink_{false};  // the characters' blink; the terminal blinks its own cursor
  Clock::time_point last_flush_{};
};

}  // namespace

bool term::tmux_truecolour() {
  std::FILE* p = ::popen("tmux display-message -p '#{client_termfeatures}' 2>/dev/null", "r");
  if (!p) return false;
  char line[512];
  std::string features;
  while (std::fgets(line, sizeof line, p)) features += line;
  ::pclose(p);
  // A comma-separated list: "256,RGB,title,..."
  for (size_t start = 0; start < features.size();) {
    size_t end = features.find_first_of(",\n", start);
    if (end == std::string::npos) end = features.size();
    if (features.compare(start, end - start, "RGB") == 0) return true;
    start = end + 1;
  }
  return false;
}

term::Passthrough term::tmux_passthrough() {
  // The pane's own value, else the global one.
  std::FILE* p = ::popen(
      "tmux show-options -pqv allow-passthrough 2>/dev/null; tmux show-options -gqv allow-passthrough 2>/dev/null",
      "r");
  if (!p) return Passthrough::kUnknown;
  char line[64];
  std::string value;
  while (value.empty() && std::fgets(line, sizeof line, p)) {
    value = line;
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  }
  ::pclose(p);
  if (value == "on" || value == "all") return Passthrough::kOn;
  if (value == "off") return Passthrough::kOff;
  return Passthrough::kUnknown;
}

std::unique_ptr<Display> term::make_terminal_display_on(const std::string& device, const TerminalOptions& options,
                                                        const Getenv& getenv, std::string* why) {
  const char* term_name = getenv("TERM");
  // No screen control: the screens as lines of text.
  if (!term_name || !*term_name || std::strcmp(term_name, "dumb") == 0)
    return term::make_line_display(device, options.record_file,
                                   term_name && *term_name ? "TERM is dumb" : "TERM is not set", why);
  term::Caps caps = term::caps_from_environment(getenv);
  // Without COLORTERM: the terminfo entry, tmux, or else the terminal itself.
  if (!caps.truecolour_known && term::terminfo_entry_has_truecolour(term::terminfo_entry(term_name, getenv)))
    caps.truecolour = caps.truecolour_known = true;
  if (!caps.truecolour_known && caps.in_tmux) {
    caps.truecolour = options.tmux_truecolour ? options.tmux_truecolour() : term::tmux_truecolour();
    caps.truecolour_known = true;
  }
  bool ask = (options.graphics == "auto" && !caps.graphics_known) || !caps.truecolour_known;
  if (!term::apply_graphics_option(options.graphics, &caps)) {
    if (why) *why = "--graphics takes auto, kitty, sixel or symbols, not " + options.graphics;
    return nullptr;
  }
  // tmux hands pictures on only with passthrough allowed; without it a
  // forced picture protocol would leave the pane blank.
  std::string hint;
  if (caps.in_tmux && caps.graphics != term::Graphics::kSymbols) {
    const term::Passthrough pass = options.tmux_passthrough ? options.tmux_passthrough() : term::tmux_passthrough();
    const std::string method = caps.graphics == term::Graphics::kKitty ? "kitty" : "sixel";
    if (pass == term::Passthrough::kOff) {
      caps.graphics = term::Graphics::kSymbols;
      hint = "--graphics=" + method +
             " inside tmux needs passthrough, which is off: symbols were shown instead; turn it on with "
             "\"set -g allow-passthrough on\" (tmux 3.3 or later)";
    } else if (pass == term::Passthrough::kUnknown) {
      hint = "--graphics=" + method +
             " inside tmux: if the pane stayed blank, turn passthrough on with \"set -g allow-passthrough on\"";
    }
  }
  term::SymbolCanvas::set_threads(static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency()))));
  auto display = std::make_unique<TerminalDisplay>(caps, ask, options.notice_time);
  if (!display->open(device, options, why)) return nullptr;
  display->set_closing_hint(hint);
  return display;
}

std::unique_ptr<Display> make_terminal_display(const TerminalOptions& options, std::string* why) {
  return term::make_terminal_display_on(
      "/dev/tty", options, [](const char* name) { return std::getenv(name); }, why);
}

}  // namespace host
