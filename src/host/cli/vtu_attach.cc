// The program's run on the held machine: the display, the keys and the
// outputs hang on the machine's hooks while it runs, and come off after.
#include <sysexits.h>

#include <cstdio>
#include <exception>

#include "emu/clock.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/program_view.h"
#include "harness/runner.h"
#include "host/cli/run_status.h"
#include "host/cli/stdin_keys.h"
#include "host/cli/vtu_run.h"
#include "host/core/fatal.h"
#include "host/machine/commit.h"

namespace host {

namespace {

// The program's text, the clock polls and the bell.
void attach_output(emu::Machine& m, Display* display, ProgramOutput& pass) {
  m.on_stdout = [&m, &pass](std::string_view text) {
    if (!m.full_screen()) pass.write(text);
  };
  // While the program waits on the clock alone the display still follows its
  // window; a closed window ends the run there too.
  m.on_clock_poll = [display]() {
    if (!display) return;
    display->idle();
    if (display->input_ended()) throw emu::KeysExhausted("the window is closed");
  };
  if (display) m.clock().set_rest(display->clock_rest());
  m.on_bell = [display]() {
    if (display)
      display->bell();
    else
      std::fputs("\a", stderr);
  };
}

// Every wait is a commit: what the program wrote so far survives a kill.
// Then the display, the capture and the snapshots take the screen.
void attach_waits(const RunRequest& request, HeldMachine& held, RunOutputs& out, bool* committing) {
  emu::Machine& m = *held.machine;
  Display* display = out.res.display.get();
  m.on_wait = [&m, &held, &out, &request, display, committing](emu::WaitKind kind) {
    std::string why;
    if (*committing && !commit_machine(*held.committer, m, false, &why)) {
      complain(why);
      *committing = false;  // the final save says it again
    }
    if (!display && !out.snapshotting && !out.capturing) return;
    emu::Frame frame = m.render();
    if (display) {
      // The status is told before the screen, also while the program's text
      // still goes to standard output (a window's title shows it).
      StatusInfo status;
      note_wait(frame, kind, StatusInfo::Clock::now(), &status);
      display->set_status(status);
      if (m.full_screen()) {
        if (display->wants_signal()) display->set_signal(emu::card_timing(m.vga(), frame));
        display->present(frame);
      }
    }
    if (out.capturing) out.capture.wait_begins(frame, kind == emu::WaitKind::kKey, m.clock().readings());
    if (out.snapshotting) {
      // Told after the run when it failed.
      const int delay = harness::program_run().delay;
      if (!out.snapshots.write(std::move(frame), picture_chunks(m, kind, delay, request.command_line, out.run_date)))
        out.snapshotting = false;
    }
  };
}

// The keys: the script, else the display's, else standard input's.
void attach_keys(const RunRequest& request, emu::Machine& m, Display* display, StdinKeys& stdin_keys) {
  if (request.opt.keys_given) {
    m.keyboard().push(request.script);
  } else if (display) {
    m.keyboard().set_source([display](int timeout_ms) {
      std::optional<uint16_t> key = display->read_key(timeout_ms);
      // A closed window ends the run even while the program only looks.
      if (!key && display->input_ended()) throw emu::KeysExhausted("the window is closed");
      return key;
    });
  } else {
    m.keyboard().set_source([&stdin_keys](int timeout_ms) { return stdin_keys.read(timeout_ms); });
  }
}

// Everything attached comes off; the display closes.
void detach(emu::Machine& m, RunResources& res) {
  std::fflush(stdout);
  m.on_wait = nullptr;
  m.on_stdout = nullptr;
  m.on_bell = nullptr;
  m.on_clock_poll = nullptr;
  m.clock().set_rest(nullptr);
  m.keyboard().set_source(nullptr);
  if (res.display) {
    res.display->close();
    res.display.reset();
  }
  m.trace().set_file(nullptr);
}

}  // namespace

int run_attached(const RunRequest& request, HeldMachine& held, RunOutputs& out, ProgramOutput& pass) {
  emu::Machine& m = *held.machine;
  Display* display = out.res.display.get();
  attach_output(m, display, pass);
  bool committing = true;
  attach_waits(request, held, out, &committing);
  StdinKeys stdin_keys;
  attach_keys(request, m, display, stdin_keys);
  int status;
  try {
    status = harness::run_program(m, request.opt.program_args);
  } catch (const emu::StopRequested& stop) {
    status = 128 + stop.signal;  // ended below as the signal ends a process
  } catch (const std::exception& e) {
    // Out of memory is told once, at the very end, whatever else failed.
    if (is_out_of_memory(e))
      out.out_of_memory = true;
    else
      complain(failure_message(e));
    status = EX_SOFTWARE;
  }
  out.window_closed = display && display->closed_by_user();
  detach(m, out.res);
  return status;
}

}  // namespace host
