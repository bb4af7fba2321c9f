// Signals that end a run. The handler only notes the signal; the emulator
// sees the note at its next poll (a key, the clock, a wait) and unwinds, so
// that the run saves the machine and gives the terminal back, then ends as
// the signal would have ended it. A second signal, or a run that does not
// poll within a few seconds, ends the process at once (terminal restored).
#pragma once
#include <csignal>

namespace host {

/// Installs the handlers for every catchable signal whose default action
/// ends the process (SIGPIPE excepted: it stays as the caller set it). A
/// signal ignored from the start (nohup) stays ignored.
void install_stop_signals();

/// The flag the handlers set: the number of the first signal, else 0.
const volatile std::sig_atomic_t* stop_signal_flag();
/// The first signal that came, or 0.
int stop_signal();

/// Ends the process as `sig` does by default (after the caller has saved
/// and restored what it holds). Returns only when the signal does not end
/// the process.
void reraise(int sig);

/// Names what the immediate end must undo before the process goes (the
/// terminal display's restore): `undo` must be safe inside a signal handler.
/// One at a time; nullptr forgets it.
void set_immediate_end_undo(void (*undo)());

/// The signals install_stop_signals handles, for tests: a list ending in 0.
const int* stop_signals();

}  // namespace host
