// What a `vtu` run writes besides the machine: the trace, the snapshots and
// their report page, the capture, the key record, and the display.
#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "emu/clock.h"
#include "emu/dos.h"
#include "emu/keyboard.h"
#include "emu/trace.h"
#include "host/cli/vtu_run.h"
#include "host/core/quote.h"
#include "host/machine/commit.h"
#include "host/outputs/animation.h"
#include "host/term/terminal.h"
#include "host/window/window_display.h"

namespace host {

namespace {

// The keys taken, as a script that --keys reads back.
void write_key_record(std::FILE* f, const std::vector<uint16_t>& keys) {
  std::string script;
  for (uint16_t k : keys) {
    if (!script.empty()) script += ' ';
    script += emu::key_script_token(k);
  }
  script += '\n';
  std::fwrite(script.data(), 1, script.size(), f);
}

// auto: the terminal when standard input is one (the screen goes to
// /dev/tty even when standard output is a pipe or a file), else a window
// when a graphical display is there, else none; VTU_DISPLAY may name the
// default. False (told) when VTU_DISPLAY names no display.
bool chosen_display(DisplayKind asked, DisplayKind* kind) {
  *kind = asked;
  if (asked != DisplayKind::kAutomatic) return true;
  const char* env = std::getenv("VTU_DISPLAY");
  if (!env || !*env) return true;
  std::string why;
  if (choose(display_choices(), env, kind, &why)) return true;
  complain("VTU_DISPLAY: " + why);
  return false;
}

// Keeps the display just made. Without one, a run that named its kind ends
// (EX_UNAVAILABLE); an automatic choice goes on without, told when `tell`.
int keep_display(std::unique_ptr<Display> made, const char* what, const std::string& why, bool named, bool tell,
                 RunResources* res) {
  res->display = std::move(made);
  if (res->display) return 0;
  if (named) {
    complain(std::string("no ") + what + " display: " + why);
    return EX_UNAVAILABLE;
  }
  if (tell) complain(std::string("no ") + what + " display: " + why + "; going on as with --display=none");
  return 0;
}

}  // namespace

int open_outputs(const HostOptions& opt, emu::Machine& m, RunOutputs* out) {
  std::string error;
  if (!opt.trace.empty()) {
    if (!out->res.trace.create(opt.trace, &error)) {
      complain(shown_text(opt.trace) + ": cannot create the trace file: " + error);
      return EX_CANTCREAT;
    }
    m.trace().set_file(out->res.trace.stream());
  }
  out->snapshotting = !opt.snapshots.empty();
  if (out->snapshotting && !out->snapshots.open(opt.snapshots, &error)) {
    complain(error);
    return EX_CANTCREAT;
  }
  // The folder's report page, a card added after every picture.
  out->reporting = out->snapshotting;
  out->run_date = utc_date_text();
  if (out->reporting && !out->report.open(opt.snapshots, &out->report_status, &error)) {
    complain(error);
    return out->report_status;
  }
  // Each picture, once the snapshot writer's thread has it in place, goes on
  // the page; the page's failure is told after the run.
  out->snapshots.on_written = [out](const WrittenPicture& p) {
    for (const auto& [key, value] : p.chunks)
      if (key == "Monitor" && !value.ends_with(": in range")) ++out->out_of_range;
    if (!out->reporting) return;
    const std::string text_dump = p.text.empty() ? std::string() : p.text.filename().string();
    if (!out->report.add(p.png.filename().string(), p.width, p.height, p.chunks, &out->report_status,
                         &out->report_error, text_dump))
      out->reporting = false;
  };
  // The capture: every wait's picture and how long it stayed.
  out->capturing = !opt.capture.empty();
  if (out->capturing && !AnimationEncoder::available()) {
    complain("--capture: this vtu was built without libwebp, which writes captures");
    return EX_UNAVAILABLE;
  }
  if (out->capturing && !can_create_beside(opt.capture, &error)) {
    complain(error);
    return EX_CANTCREAT;
  }
  return 0;
}

int open_display(const HostOptions& opt, RunOutputs* out) {
  DisplayKind kind;
  if (!chosen_display(opt.display, &kind)) return EX_USAGE;
  if (opt.exact_timing) {
    // The real output is the window's.
    if (kind != DisplayKind::kAutomatic && kind != DisplayKind::kWindow) {
      complain("--exact-timing puts the test screens on the window's output: it needs --display=window");
      return EX_USAGE;
    }
    kind = DisplayKind::kWindow;
  }
  const bool has_terminal = ::isatty(0);
  const bool automatic = kind == DisplayKind::kAutomatic;
  std::string why;
  int status = 0;
  if (kind == DisplayKind::kTerminal || (automatic && has_terminal)) {
    TerminalOptions topt;
    topt.graphics = graphics_name(opt.graphics);
    topt.record_file = opt.record;
    std::unique_ptr<Display> made = make_terminal_display(topt, &why);
    status = keep_display(std::move(made), "terminal", why, !automatic, true, &out->res);
  } else if (kind == DisplayKind::kWindow || (automatic && !has_terminal && graphical_display_named())) {
    WindowOptions wopt;
    wopt.record_file = opt.record;
    wopt.screenshot_dir = opt.snapshots;
    wopt.exact_timing = opt.exact_timing;
    wopt.force_timing = opt.force_timing;
    std::unique_ptr<Display> made = make_window_display(wopt, &why);
    status = keep_display(std::move(made), "window", why, !automatic, true, &out->res);
  }
  if (status) return status;
  std::string error;
  if (!out->res.display && !opt.record.empty() && !out->res.record.create(opt.record, &error)) {
    complain(shown_text(opt.record) + ": cannot create the key record: " + error);
    return EX_CANTCREAT;
  }
  return 0;
}

int finish_outputs(const HostOptions& opt, HeldMachine& held, RunOutputs& out, ProgramOutput& pass, int status) {
  emu::Machine& m = *held.machine;
  std::string error;
  // A terminal keeps an open line for the shell's prompt to end; a file or
  // pipe gets the program's text as it was.
  if (::isatty(1))
    pass.end_line();
  else
    pass.finish();
  // Files that filled up or failed are named after the run, which went on.
  RunResources& res = out.res;
  if (res.trace.stream() && !res.trace.finish(&error)) {
    complain(shown_text(opt.trace) + ": cannot write the trace: " + error + " (it holds the first " +
             std::to_string(res.trace.lines_written()) + " lines, " + std::to_string(res.trace.bytes_written()) +
             " bytes)");
    if (status == 0) status = EX_IOERR;
  }
  if (res.record.stream()) {
    write_key_record(res.record.stream(), m.keyboard().taken());
    if (!res.record.finish(&error)) {
      complain(shown_text(opt.record) + ": cannot write the key record: " + error);
      if (status == 0) status = EX_IOERR;
    }
  }
  // A write the host refused on drive C: (a full disk) left the program a
  // DOS error; the reason is the host's.
  if (const emu::Dos::HostFailure& drive = m.dos().host_failure(); drive.error != 0) {
    complain("drive C: " + shown_text(drive.path.string()) + ": cannot write it: " + std::strerror(drive.error));
    if (status == 0) status = EX_IOERR;
  }
  // The pictures still being written are finished before the run ends.
  const SnapshotWriter::Outcome shots = out.snapshots.finish();
  out.snapshots_written = shots.written;
  // As anywhere else, the machine is committed below, then the run ends with
  // out of memory alone.
  if (shots.out_of_memory) out.out_of_memory = true;
  if (!shots.error.empty() && !shots.out_of_memory) {
    complain(shots.error + "; no more snapshots after " + std::to_string(shots.written));
    if (status == 0 && (shots.status == EX_CANTCREAT || shots.status == EX_IOERR)) status = shots.status;
  }
  out.saved = commit_machine(*held.committer, m, true, &error);
  if (!out.saved) {
    complain(error);
    if (status == 0) status = held.committer->failure_status();
  }
  if (!out.report_error.empty()) complain(out.report_error + "; the report page stops here");
  if (out.report_status != 0 && status == 0) status = out.report_status;
  if (out.capturing) {
    // A run that never waited still showed its last screen.
    if (out.capture.frames() == 0) out.capture.wait_begins(m.render(), true, m.clock().readings());
    int capture_status = 0;
    try {
      if (!out.capture.finish(opt.capture, m.clock().readings(), &capture_status, &error)) {
        complain(error);
        if (status == 0) status = capture_status;
      }
    } catch (const std::bad_alloc&) {
      out.out_of_memory = true;
    }
  }
  return out.out_of_memory ? EX_SOFTWARE : status;
}

}  // namespace host
