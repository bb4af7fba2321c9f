// The program's side of the status line: as a wait begins, what the program
// waits for, how long it holds the screen, and where an automatic test run
// has got to in the modes it tests.
#pragma once
#include "emu/frame.h"
#include "emu/machine.h"
#include "host/screen/status_text.h"

namespace host {

/// Fills `info` for a wait of `kind` that begins at `now` on `frame`.
void note_wait(const emu::Frame& frame, emu::WaitKind kind, StatusInfo::Clock::time_point now, StatusInfo* info);

}  // namespace host
