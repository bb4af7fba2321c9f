#include "host/term/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "host/core/signals.h"

namespace host::term {
namespace {

// The guard's state, read by the signal handlers: plain values only.
int g_fd = -1;
termios g_saved;
volatile sig_atomic_t g_have_saved = 0;
volatile sig_atomic_t g_want_raw = 0, g_raw_on = 0;
volatile sig_atomic_t g_want_screen = 0, g_screen_on = 0;
volatile sig_atomic_t g_kitty = 0;                      // 1: kitty pictures, 2: through tmux
volatile sig_atomic_t g_cursor_shape = 0, g_title = 0;  // set by us: put back
volatile sig_atomic_t g_resized = 0, g_resumed = 0;
bool g_handlers = false;

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr char kDefaultCursorShape[] = "\x1b[0 q";
constexpr char kRestoreTitle[] = "\x1b[23;2t";
constexpr char kKittyClear[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
// Inside tmux's passthrough wrapper each escape byte of the inner sequence is doubled, its
// terminator's included; the last, single one ends the wrapper.
constexpr char kKittyClearInTmux[] = "\x1bPtmux;\x1b\x1b_Ga=d,d=A,q=2\x1b\x1b\\\x1b\\";

void write_raw(const char* s, size_t n) { (void)base::write_all(g_fd, {s, n}); }

// Both are async-signal-safe: write and tcsetattr only.
void restore_now() {
  if (g_fd < 0) return;
  if (g_screen_on) {
    // Pictures are deleted before the alternate screen is left. The sizeof - 1 here and below
    // keeps the string's closing NUL from being sent.
    if (g_kitty == 1) write_raw(kKittyClear, sizeof kKittyClear - 1);
    if (g_kitty == 2) write_raw(kKittyClearInTmux, sizeof kKittyClearInTmux - 1);
    if (g_cursor_shape) write_raw(kDefaultCursorShape, sizeof kDefaultCursorShape - 1);
    write_raw(kLeaveScreen, sizeof kLeaveScreen - 1);
    g_screen_on = 0;
  }
  if (g_title) {
    write_raw(kRestoreTitle, sizeof kRestoreTitle - 1);
    g_title = 0;
  }
  if (g_raw_on && g_have_saved) {
    tcsetattr(g_fd, TCSADRAIN, &g_saved);
    g_raw_on = 0;
  }
}

void apply_wanted() {
  if (g_fd < 0) return;
  if (g_want_raw && !g_raw_on && g_have_saved) {
    // Starts from the saved modes, not the current ones. ISIG stays set, so ^C and ^Z still raise
    // signals; with ICRNL cleared, Enter arrives as 0x0D.
    termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(g_fd, TCSADRAIN, &raw);
    g_raw_on = 1;
  }
  if (g_want_screen && !g_screen_on) {
    write_raw(kEnterScreen, sizeof kEnterScreen - 1);
    g_screen_on = 1;
  }
}

void install(int sig, void (*handler)(int)) {
  // A signal ignored from the start (nohup, a shell's background job) stays ignored.
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets an interrupted write carry on, but poll still returns EINTR, so a waiting
  // read_byte wakes and its caller can look at the flags.
  sa.sa_flags = sig == SIGWINCH || sig == SIGCONT ? SA_RESTART : 0;
  sigaction(sig, &sa, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_fatal(int sig) {
  restore_now();
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs; without unblocking, raise would leave it
  // pending instead of ending the process here with the default action.
  unblock(sig);
  raise(sig);
}

void on_stop(int sig) {
  int saved_errno = errno;
  restore_now();
  signal(sig, SIG_DFL);
  unblock(sig);
  raise(sig);  // stops here; SIGCONT brings us back
  install(sig, on_stop);
  // In an orphaned process group the stop is discarded and no SIGCONT
  // comes: take the terminal back here (a no-op after a real stop).
  apply_wanted();
  g_resumed = 1;
  g_resized = 1;
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  // A stop that gave no warning (SIGSTOP) left the terminal as it was: the
  // shell has since put back its own modes and written on the screen. Both
  // are set again, whatever they are now.
  g_raw_on = 0;
  if (g_screen_on && g_want_screen) {
    write_raw(kEnterScreen, sizeof kEnterScreen - 1);
  }
  apply_wanted();
  g_resumed = 1;
  g_resized = 1;
  errno = saved_errno;
}

void on_resize(int) { g_resized = 1; }

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// These may already have a handler that ends the run in order (it restores
// the terminal through the immediate-end undo set at open): that one stays.
constexpr int kEnding[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

bool has_handler(int sig) {
  struct sigaction old;
  // An ignored signal counts as handled too, since SIG_IGN is not SIG_DFL.
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_DFL;
}

void install_handlers() {
  if (g_handlers) return;
  g_handlers = true;
  for (int sig : kFatal) install(sig, on_fatal);
  for (int sig : kEnding)
    if (!has_handler(sig)) install(sig, on_fatal);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
  std::atexit(restore_now);
}

}  // namespace

bool Tty::open(const std::string& device, std::string* why) {
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    if (why) *why = device + ": " + std::strerror(errno);
    return false;
  }
  if (tcgetattr(fd_, &g_saved) != 0) {
    if (why) *why = device + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  g_have_saved = 1;
  g_fd = fd_;
  install_handlers();
  set_immediate_end_undo(restore_now);
  return true;
}

Tty::~Tty() {
  if (fd_ < 0) return;
  // Must come before g_fd is cleared, as restore_now does nothing without a descriptor; the
  // clearing then makes the later atexit call harmless.
  leave();
  g_fd = -1;
  ::close(fd_);
}

void Tty::enter_raw() {
  g_want_raw = 1;
  apply_wanted();
}

void Tty::enter_screen() {
  g_want_raw = 1;
  g_want_screen = 1;
  apply_wanted();
}

void Tty::leave() {
  g_want_raw = 0;
  g_want_screen = 0;
  restore_now();
}

bool Tty::in_screen() const { return g_screen_on; }
void Tty::set_uses_kitty(bool on, bool through_tmux) { g_kitty = on ? (through_tmux ? 2 : 1) : 0; }
void Tty::set_changed_cursor_shape() { g_cursor_shape = 1; }
void Tty::set_saved_title() { g_title = 1; }

void Tty::write_all(const std::string& bytes) {
  if (fd_ >= 0 && !bytes.empty()) write_raw(bytes.data(), bytes.size());
}

bool Tty::size(int* cols, int* rows, int* xpix, int* ypix) const {
  winsize ws{};
  // On failure or a zero size the outputs stay untouched, so a caller's defaults, such as 80 x 25,
  // hold.
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  *xpix = ws.ws_xpixel;
  *ypix = ws.ws_ypixel;
  return true;
}

bool Tty::take_resized() {
  if (!g_resized) return false;
  // Cleared before the caller acts, so a resize arriving meanwhile sets it again and is seen next
  // time.
  g_resized = 0;
  return true;
}

bool Tty::take_resumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

int Tty::read_byte(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  int n = ::poll(&p, 1, timeout_ms);
  if (n == 0) return kTimeout;
  if (n < 0) return errno == EINTR ? kTimeout : kEnd;
  if (!(p.revents & POLLIN)) return kEnd;  // hung up
  unsigned char buf[256];
  ssize_t r = ::read(fd_, buf, sizeof buf);
  if (r > 0) {
    // Handed back last first: for ESC [ A, A goes in before [, and ESC is returned now.
    for (ssize_t i = r - 1; i >= 1; --i) unget(buf[i]);
    return buf[0];
  }
  if (r < 0 && (errno == EINTR || errno == EAGAIN)) return kTimeout;
  return kEnd;
}

}  // namespace host::term
