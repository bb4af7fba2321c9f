#include "host/core/signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace host {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_nudged = 0;

// How long a run may take to notice a signal before it is ended anyway.
constexpr unsigned kGraceSeconds = 3;

int g_list[80];

void fill_list() {
  int n = 0;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM,
                  SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT, SIGIO})
    g_list[n++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && n < 79; ++sig) g_list[n++] = sig;
  g_list[n] = 0;
}

// The signal again with its default action, unblocked, so that it ends the
// process as it would have without a handler. Safe inside a handler.
void raise_with_default(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void (*volatile g_undo)() = nullptr;

[[noreturn]] void end_now(int sig) {
  if (void (*undo)() = g_undo) undo();
  raise_with_default(sig);
  _exit(128 + sig);  // a signal whose default is not to end (cannot happen here)
}

void on_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // A trap or bad system call the process itself caused cannot be put off:
  // returning would only repeat it.
  if ((sig == SIGTRAP || sig == SIGSYS) && info && info->si_code > 0) end_now(sig);
  if (g_signal == 0) {
    g_signal = sig;
    alarm(kGraceSeconds);  // the watchdog: the alarm comes as a second signal
  } else if (sig == SIGALRM && !g_nudged) {
    // The first alarm interrupts a read that missed the signal; the run gets
    // one more grace period to notice.
    g_nudged = 1;
    alarm(kGraceSeconds);
  } else {
    end_now(g_signal);
  }
  errno = saved_errno;
}

}  // namespace

const int* stop_signals() {
  if (!g_list[0]) fill_list();
  return g_list;
}

void install_stop_signals() {
  for (const int* s = stop_signals(); *s; ++s) {
    struct sigaction old;
    if (sigaction(*s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking read returns
    sigemptyset(&sa.sa_mask);
    sigaction(*s, &sa, nullptr);
  }
}

const volatile std::sig_atomic_t* stop_signal_flag() { return &g_signal; }
int stop_signal() { return g_signal; }
void set_immediate_end_undo(void (*undo)()) { g_undo = undo; }

void reraise(int sig) {
  alarm(0);
  std::fflush(nullptr);
  raise_with_default(sig);
}

}  // namespace host
