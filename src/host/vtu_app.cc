// `vtu`: host options, the machine directory, the display and the keys
// around one run of the program.
#include <unistd.h>

#include <sysexits.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/runner.h"
#include "host/app.h"
#include "host/commit.h"
#include "host/holder.h"
#include "host/signals.h"
#include "host/display.h"
#include "host/machine_dir.h"
#include "host/options.h"
#include "host/snapshots.h"
#include "host/stdin_keys.h"

namespace host {

namespace fs = std::filesystem;

const char* const version_text = "vtu 1.22 (emulated Q5820)\n";

namespace {

void complain(const std::string& message) { std::fprintf(stderr, "vtu: %s\n", message.c_str()); }

bool read_text_file(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = std::move(s).str();
  return !in.bad();
}

// What a run holds open beside the machine; closed in reverse on return.
struct RunResources {
  std::FILE* trace = nullptr;
  std::unique_ptr<Display> display;
  ~RunResources() {
    if (display) display->close();
    if (trace) std::fclose(trace);
  }
};

// The program's standard output goes out as it comes, so a pipe or a file
// sees each text at once; the last byte tells whether a line is open.
struct StdoutPass {
  char last = '\n';
  void write(std::string_view text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    last = text.back();
  }
  // Ends an open line on a terminal before the host's own messages follow.
  void end_line() {
    if (last != '\n' && ::isatty(1)) write("\n");
  }
};

// The keys taken, as a script that --keys reads back.
bool write_key_record(const std::string& path, const std::vector<uint16_t>& keys) {
  std::string script;
  for (uint16_t k : keys) {
    if (!script.empty()) script += ' ';
    script += emu::key_script_token(k);
  }
  script += '\n';
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(script.data(), 1, script.size(), f) == script.size();
  return std::fclose(f) == 0 && ok;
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
    return EXIT_USAGE;
  }
  if (opt.help) {
    std::fputs(host_usage, stdout);
    return 0;
  }
  if (opt.version) {
    std::fputs(version_text, stdout);
    return 0;
  }

  // Keys: a script is parsed whole before anything runs.
  std::vector<uint16_t> script;
  if (opt.keys_given) {
    if (!opt.keys_file.empty() && !read_text_file(opt.keys_file, &opt.keys)) {
      complain(opt.keys_file + ": cannot read the key script");
      return EXIT_FILE;
    }
    if (!emu::parse_key_script(opt.keys, &script, &error)) {
      complain("--keys: " + error);
      return EXIT_USAGE;
    }
  }

  MachineDir dir{resolve_machine_dir(opt.machine, &error)};
  if (dir.root.empty()) {
    complain(error);
    return EXIT_MACHINE;
  }
  if (!prepare_machine_dir(dir, &error)) {
    complain(error);
    return EXIT_MACHINE;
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
    return EXIT_MACHINE;
  }
  // From here on a signal ends the run at the program's next poll, with the
  // machine saved and the terminal given back.
  install_stop_signals();
  machine->set_stop_flag(stop_signal_flag());

  RunResources res;
  if (!opt.trace.empty()) {
    res.trace = std::fopen(opt.trace.c_str(), "w");
    if (!res.trace) {
      complain(opt.trace + ": cannot create the trace file");
      return EXIT_FILE;
    }
    machine->trace().set_file(res.trace);
  }
  SnapshotWriter snapshots;
  bool snapshotting = !opt.snapshots.empty();
  if (snapshotting && !snapshots.open(opt.snapshots, &error)) {
    complain(error);
    return EXIT_FILE;
  }

  bool want_terminal = opt.display == "terminal" ||
                       (opt.display == "auto" && ::isatty(0) && ::isatty(1));
  if (want_terminal) {
    TerminalOptions topt;
    topt.graphics = opt.graphics;
    topt.record_file = opt.record;
    std::string why;
    res.display = make_terminal_display(topt, &why);
    if (!res.display && opt.display == "terminal") {
      complain("no terminal display: " + why);
      return EXIT_NO_TERMINAL;
    }
  }
  Display* display = res.display.get();
  const bool terminal = display != nullptr;
  emu::Machine& m = *machine;

  // Once the program uses the screen as a whole, its output is part of the
  // picture: the display (or the snapshots) show it.
  StdoutPass pass;
  m.on_stdout = [&m, &pass](std::string_view text) {
    if (!m.full_screen()) pass.write(text);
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
    if (committing && !committer.commit(capture_machine_state(m), m.vga().vram(), false, &why)) {
      complain(why);
      committing = false;  // the final save says it again
    }
  };
  m.on_wait = [&](emu::WaitKind) {
    commit_now();
    if (!display && !snapshotting) return;
    emu::Frame frame = m.render();
    if (display && m.full_screen()) display->present(frame);
    if (snapshotting) {
      std::string why;
      if (!snapshots.write(frame, &why)) {
        complain(why + "; no more snapshots");
        snapshotting = false;
      }
    }
  };

  StdinKeys stdin_keys;
  if (opt.keys_given) {
    m.keyboard().push(script);
  } else if (display) {
    m.keyboard().set_source([display](bool block) { return display->read_key(block); });
  } else {
    m.keyboard().set_source([&stdin_keys](bool block) { return stdin_keys.read(block); });
  }

  int status;
  try {
    status = harness::run_program(m, opt.program_args);
  } catch (const emu::StopRequested& stop) {
    status = 128 + stop.signal;  // ended below as the signal ends a process
  } catch (const std::exception& e) {
    complain(std::string("internal error: ") + e.what());
    status = EXIT_INTERNAL;
  }
  std::fflush(stdout);
  m.on_wait = nullptr;
  m.on_stdout = nullptr;
  m.on_bell = nullptr;
  m.keyboard().set_source(nullptr);
  if (res.display) {
    res.display->close();
    res.display.reset();
  }
  m.trace().set_file(nullptr);
  pass.end_line();
  if (!terminal && !opt.record.empty() && !write_key_record(opt.record, m.keyboard().taken())) {
    complain(opt.record + ": cannot write the key record");
    if (status == 0) status = EXIT_FILE;
  }

  if (!committer.commit(capture_machine_state(m), m.vga().vram(), true, &error)) {
    complain(error);
    if (status == 0) status = EXIT_MACHINE;
  }
  lock.release();

  if (status == harness::EXIT_KEYS_EXHAUSTED) {
    if (opt.keys_given)
      complain("the key script is used up while the program waits for a key");
    else
      complain("the input has ended while the program waits for a key");
  }
  if (!opt.snapshots.empty()) {
    int n = snapshots.count();
    complain(std::to_string(n) + (n == 1 ? " snapshot in " : " snapshots in ") +
             folder_for_message(opt.snapshots));
  }
  if (int sig = stop_signal()) reraise(sig);
  return status;
}

}  // namespace host
