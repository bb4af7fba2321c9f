// `vtu`: host options, the machine directory, the display and the keys
// around one run of the program.
#include <sysexits.h>
#include <unistd.h>

#include <sysexits.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "emu/clock.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "control/program.h"
#include "harness/runner.h"
#include "host/app.h"
#include "host/capture.h"
#include "host/commit.h"
#include "host/holder.h"
#include "host/signals.h"
#include "host/display.h"
#include "host/fatal.h"
#include "host/hints.h"
#include "host/input_file.h"
#include "host/machine_dir.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/program_output.h"
#include "host/png.h"
#include "host/quote.h"
#include "host/report.h"
#include "host/window/window_display.h"
#include "host/run_status.h"
#include "host/snapshots.h"
#include "host/stdin_keys.h"
#include "host/window/window_display.h"

namespace host {

namespace fs = std::filesystem;

std::string version_text(const char* program) {
  return std::string(program) + " (vtu) 1.22\n"
         "Copyright (C) 2026 the vtu developers.\n"
         "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

namespace {

// One line on standard error; whatever user text it carries, no control
// byte reaches the terminal.
void complain(const std::string& message) {
  std::fprintf(stderr, "vtu: %s\n", shown_text(message, std::string::npos).c_str());
}

// What a run holds open beside the machine; closed in reverse on return.
struct RunResources {
  OutputFile trace, record;
  std::unique_ptr<Display> display;
  ~RunResources() {
    if (display) display->close();
  }
};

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

std::string folder_for_message(const std::string& dir) {
  return dir.ends_with('/') ? dir : dir + "/";
}

}  // namespace

int run_vtu(const std::vector<std::string>& words) {
  // A reader that goes away (`vtu /? | head -1`) must not kill the run
  // before the machine is saved: writes then fail and are dropped.
  std::signal(SIGPIPE, SIG_IGN);
  HostOptions opt;
  std::string error;
  if (!parse_host_options(words, &opt, &error)) {
    complain(error);
    return EX_USAGE;
  }
  if (opt.help) {
    std::fputs(host_usage, stdout);
    return 0;
  }
  if (opt.version) {
    std::fputs(version_text("vtu").c_str(), stdout);
    return 0;
  }

  // Keys: a script is parsed whole before anything runs.
  std::vector<uint16_t> script;
  if (opt.keys_given) {
    if (!opt.keys_file.empty() && !read_input_file(opt.keys_file, KEY_SCRIPT_MAX, &opt.keys, &error)) {
      complain(shown_text(opt.keys_file) + ": cannot read the key script: " + error);
      return EX_NOINPUT;
    }
    if (!emu::parse_key_script(opt.keys, &script, &error)) {
      complain("--keys: " + shown_text(error));  // the error quotes the script's own words
      return EX_USAGE;
    }
  }

  MachineDir dir{resolve_machine_dir(opt.machine, &error)};
  if (dir.root.empty()) {
    complain(error);
    return EX_DATAERR;
  }
  if (!prepare_machine_dir(dir, &error)) {
    complain(error);
    return EX_DATAERR;
  }
  MachineLock lock;
  if (int held = take_machine(lock, dir, opt.wait_seconds, command_line("vtu", words), "vtu", stderr))
    return held;

  emu::MachineConfig config;
  std::error_code ec;
  config.current_dir = fs::current_path(ec);
  config.clock = opt.clock;
  config.clock_start_second = opt.clock_start;
  config.clock_step_ms = opt.clock_step_ms;
  bool fresh = false;
  Committer committer(dir);
  std::unique_ptr<emu::Machine> machine = load_machine(dir, config, &fresh, &error, &committer);
  if (!machine) {
    complain(error);
    return EX_DATAERR;
  }
  // From here on a signal ends the run at the program's next poll, with the
  // machine saved and the terminal given back.
  install_stop_signals();
  machine->set_stop_flag(stop_signal_flag());

  RunResources res;
  if (!opt.trace.empty()) {
    if (!res.trace.create(opt.trace, &error)) {
      complain(shown_text(opt.trace) + ": cannot create the trace file: " + error);
      return EX_CANTCREAT;
    }
    machine->trace().set_file(res.trace.stream());
  }
  SnapshotWriter snapshots;
  bool snapshotting = !opt.snapshots.empty();
  if (snapshotting && !snapshots.open(opt.snapshots, &error)) {
    complain(error);
    return EX_CANTCREAT;
  }
  // The folder's report page, rewritten after every picture.
  ReportWriter report;
  bool reporting = snapshotting;
  int report_status = 0;
  const std::string command_line = command_line_text([&] {
    std::vector<std::string> all{"vtu"};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }());
  const std::string run_date = utc_date_text();
  if (reporting && !report.open(opt.snapshots, &report_status, &error)) {
    complain(error);
    return report_status;
  }
  // Each picture, once the snapshot writer's thread has it in place, goes on
  // the page; the page's failure is told after the run.
  std::string report_error;
  snapshots.on_written = [&](const WrittenPicture& p) {
    if (!reporting) return;
    if (!report.add(p.png.filename().string(), p.width, p.height, p.chunks, &report_status, &report_error))
      reporting = false;
  };
  // The capture: every wait's picture and how long it stayed.
  const bool capturing = !opt.capture.empty();
  CaptureRecorder capture(opt.clock, opt.clock_step_ms);
  if (capturing && !can_create_beside(opt.capture, &error)) {
    complain(error);
    return EX_CANTCREAT;
  }

  // auto: the terminal when standard input is one (the screen goes to
  // /dev/tty even when standard output is a pipe or a file), else a window
  // when a graphical display is there, else none; VTU_DISPLAY may name the
  // default.
  DisplayKind display_kind = opt.display;
  if (display_kind == DisplayKind::automatic) {
    const char* env = std::getenv("VTU_DISPLAY");
    if (env && *env) {
      std::string why;
      if (!choose(display_choices(), env, &display_kind, &why)) {
        complain("VTU_DISPLAY: " + why);
        return EX_USAGE;
      }
    }
  }
  const bool has_terminal = ::isatty(0);
  const bool want_terminal =
      display_kind == DisplayKind::terminal || (display_kind == DisplayKind::automatic && has_terminal);
  const bool want_window = display_kind == DisplayKind::window ||
                           (display_kind == DisplayKind::automatic && !has_terminal && graphical_display_named());
  if (want_terminal) {
    TerminalOptions topt;
    topt.graphics = graphics_name(opt.graphics);
    topt.record_file = opt.record;
    std::string why;
    res.display = make_terminal_display(topt, &why);
    if (!res.display && display_kind == DisplayKind::terminal) {
      complain("no terminal display: " + why);
      return EX_UNAVAILABLE;
    }
    if (!res.display) complain("no terminal display: " + why + "; going on as with --display=none");
  } else if (want_window) {
    WindowOptions wopt;
    wopt.record_file = opt.record;
    wopt.screenshot_dir = opt.snapshots;
    std::string why;
    res.display = make_window_display(wopt, &why);
    if (!res.display && display_kind == DisplayKind::window) {
      complain("no window display: " + why);
      return EX_UNAVAILABLE;
    }
  }
  Display* display = res.display.get();
  const bool terminal = display != nullptr;
  if (!terminal && !opt.record.empty() && !res.record.create(opt.record, &error)) {
    complain(shown_text(opt.record) + ": cannot create the key record: " + error);
    return EX_CANTCREAT;
  }
  emu::Machine& m = *machine;

  // Once the program uses the screen as a whole, its output is part of the
  // picture: the display (or the snapshots) show it.
  ProgramOutput pass(stdout, ProgramOutput::translates(stdout, opt.dos_output));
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
  m.on_bell = [display]() {
    if (display)
      display->bell();
    else
      std::fputs("\a", stderr);
  };
  // Every wait is a commit: what the program wrote so far survives a kill.
  bool committing = true;
  auto commit_now = [&]() {
    std::string why;
    if (committing && !commit_machine(committer, m, false, &why)) {
      complain(why);
      committing = false;  // the final save says it again
    }
  };
  m.on_wait = [&](emu::WaitKind kind) {
    commit_now();
    if (!display && !snapshotting && !capturing) return;
    emu::Frame frame = m.render();
    if (display) {
      // The status is told before the screen, also while the program's text
      // still goes to standard output (a window's title shows it).
      StatusInfo status;
      note_wait(frame, kind, StatusInfo::Clock::now(), &status);
      display->set_status(status);
      if (m.full_screen()) display->present(frame);
    }
    if (capturing) capture.wait_begins(frame, kind == emu::WaitKind::key, m.clock().readings());
    if (snapshotting) {
      // Told after the run when it failed.
      if (!snapshots.write(std::move(frame), picture_chunks(m, kind, command_line, run_date))) snapshotting = false;
    }
  };

  StdinKeys stdin_keys;
  if (opt.keys_given) {
    m.keyboard().push(script);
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

  int status;
  try {
    status = harness::run_program(m, opt.program_args);
  } catch (const emu::StopRequested& stop) {
    status = 128 + stop.signal;  // ended below as the signal ends a process
  } catch (const std::exception& e) {
    complain(failure_message(e));
    status = EX_SOFTWARE;
  }
  std::fflush(stdout);
  m.on_wait = nullptr;
  m.on_stdout = nullptr;
  m.on_bell = nullptr;
  m.on_clock_poll = nullptr;
  m.keyboard().set_source(nullptr);
  if (res.display) {
    res.display->close();
    res.display.reset();
  }
  m.trace().set_file(nullptr);
  // A terminal keeps an open line for the shell's prompt to end; a file or
  // pipe gets the program's text as it was.
  if (::isatty(1))
    pass.end_line();
  else
    pass.finish();
  // Files that filled up or failed are named after the run, which went on.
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

  // The pictures still being written are finished before the run ends.
  const SnapshotWriter::Outcome shots = snapshots.finish();
  if (!shots.error.empty()) {
    complain(shots.error + "; no more snapshots after " + std::to_string(shots.written));
    if (status == 0 && (shots.status == EX_CANTCREAT || shots.status == EX_IOERR)) status = shots.status;
  }

  if (!commit_machine(committer, m, true, &error)) {
    complain(error);
    if (status == 0) status = EX_DATAERR;
  }
  if (!report_error.empty()) complain(report_error + "; the report page stops here");
  if (report_status != 0 && status == 0) status = report_status;
  if (capturing) {
    // A run that never waited still showed its last screen.
    if (capture.frames() == 0) capture.wait_begins(m.render(), true, m.clock().readings());
    int capture_status = 0;
    if (!capture.finish(opt.capture, m.clock().readings(), &capture_status, &error)) {
      complain(error);
      if (status == 0) status = capture_status;
    }
  }
  lock.release();

  for (const std::string& hint : command_line_hints(opt.program_args, status)) complain(hint);
  if (status == vtu::kExitLogMissing)
    complain((config.current_dir / "vtu.log").string() + ": cannot be read, so the log keyword tested no mode");
  if (status == harness::EXIT_KEYS_EXHAUSTED) {
    if (opt.keys_given)
      complain("the key script is used up while the program waits for a key");
    else
      complain("the input has ended while the program waits for a key");
  }
  if (!opt.snapshots.empty()) {
    int n = shots.written;
    complain(std::to_string(n) + (n == 1 ? " snapshot in " : " snapshots in ") +
             folder_for_message(opt.snapshots));
  }
  if (int sig = stop_signal()) reraise(sig);
  return status;
}

}  // namespace host
