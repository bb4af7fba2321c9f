// `vtu`: host options, the machine directory, the display and the keys
// around one run of the program. The steps of a run are in vtu_run.h.
#include <sysexits.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "emu/keyboard.h"
#include "emu/machine.h"
#include "harness/program_view.h"
#include "harness/runner.h"
#include "host/cli/app.h"
#include "host/machine/commit.h"
#include "host/cli/hints.h"
#include "host/machine/holder.h"
#include "host/core/input_file.h"
#include "host/machine/machine_dir.h"
#include "host/cli/options.h"
#include "host/core/program_output.h"
#include "host/core/quote.h"
#include "host/outputs/report.h"
#include "host/core/signals.h"
#include "host/cli/vtu_run.h"

namespace host {

namespace fs = std::filesystem;

std::string version_text(const char* program) {
  return std::string(program) + " (vtu) 1.22\n"
         "Copyright (C) 2026 the vtu developers.\n"
         "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Whatever user text it carries, no control byte reaches the terminal.
void complain(const std::string& message) {
  std::fprintf(stderr, "vtu: %s\n", shown_text(message, std::string::npos).c_str());
}

namespace {

std::string folder_for_message(const std::string& dir) {
  return shown_text(dir.ends_with('/') ? dir : dir + "/");
}

// After the run: the hints for its command line and what ended it.
void tell_the_end(const HostOptions& opt, const emu::MachineConfig& config, int snapshots_written, int status) {
  for (const std::string& hint : command_line_hints(opt.program_args, status, harness::program_run())) complain(hint);
  if (status == harness::kExitLogMissing)
    complain(shown_text((config.current_dir / "vtu.log").string()) + ": cannot be read, so the log keyword tested no mode");
  if (status == harness::kExitKeysExhausted) {
    if (opt.keys_given)
      complain("the key script is used up while the program waits for a key");
    else
      complain("the input has ended while the program waits for a key");
  }
  if (!opt.snapshots.empty()) {
    int n = snapshots_written;
    complain(std::to_string(n) + (n == 1 ? " snapshot in " : " snapshots in ") +
             folder_for_message(opt.snapshots));
  }
}

}  // namespace

std::optional<int> read_request(const std::vector<std::string>& words, RunRequest* request) {
  HostOptions& opt = request->opt;
  std::string error;
  if (!parse_host_options(words, &opt, &error)) {
    complain(error);
    return EX_USAGE;
  }
  if (opt.help) {
    std::fputs(kHostUsage, stdout);
    return 0;
  }
  if (opt.version) {
    std::fputs(version_text("vtu").c_str(), stdout);
    return 0;
  }
  // Keys: a script is parsed whole before anything runs.
  if (opt.keys_given) {
    if (!opt.keys_file.empty() && !read_input_file(opt.keys_file, kKeyScriptMax, &opt.keys, &error)) {
      complain(shown_text(opt.keys_file) + ": cannot read the key script: " + error);
      return EX_NOINPUT;
    }
    if (!emu::parse_key_script(opt.keys, &request->script, &error)) {
      complain("--keys: " + shown_text(error));  // the error quotes the script's own words
      return EX_USAGE;
    }
  }
  std::vector<std::string> all{"vtu"};
  all.insert(all.end(), words.begin(), words.end());
  request->command_line = command_line_text(all);
  return std::nullopt;
}

int hold_machine(const RunRequest& request, const std::vector<std::string>& words, HeldMachine* held) {
  const HostOptions& opt = request.opt;
  std::string error;
  held->dir = MachineDir{resolve_machine_dir(opt.machine, &error)};
  if (held->dir.root.empty()) {
    complain(error);
    return EX_DATAERR;
  }
  int status = EX_DATAERR;
  if (!prepare_machine_dir(held->dir, &error, &status)) {
    complain(error);
    return status;
  }
  if (int held_elsewhere = take_machine(held->lock, held->dir, opt.wait_seconds, command_line("vtu", words), "vtu", stderr))
    return held_elsewhere;

  emu::MachineConfig& config = held->config;
  std::error_code ec;
  config.current_dir = fs::current_path(ec);
  config.clock = opt.clock;
  config.clock_start_second = opt.clock_start;
  config.clock_step_ms = opt.clock_step_ms;
  bool fresh = false;
  held->committer.emplace(held->dir);
  held->machine = load_machine(held->dir, config, &fresh, &error, &*held->committer, Access::kWrite, &status);
  if (!held->machine) {
    complain(error);
    return status;
  }
  // From here on a signal ends the run at the program's next poll, with the
  // machine saved and the terminal given back.
  install_stop_signals();
  held->machine->set_stop_flag(stop_signal_flag());
  return 0;
}

int run_vtu(const std::vector<std::string>& words) {
  // A reader that goes away (`vtu /? | head -1`) must not kill the run
  // before the machine is saved: writes then fail and are dropped.
  std::signal(SIGPIPE, SIG_IGN);
  RunRequest request;
  if (std::optional<int> done = read_request(words, &request)) return *done;
  HeldMachine held;
  if (int status = hold_machine(request, words, &held)) return status;
  RunOutputs out(request.opt);
  if (int status = open_outputs(request.opt, *held.machine, &out)) return status;
  if (int status = open_display(request.opt, &out)) return status;
  // Once the program uses the screen as a whole, its output is part of the
  // picture: the display (or the snapshots) show it.
  ProgramOutput pass(stdout, ProgramOutput::translates(stdout, request.opt.dos_output));
  int status = run_attached(request, held, out, pass);
  status = finish_outputs(request.opt, held, out, pass, status);
  held.lock.release();
  tell_the_end(request.opt, held.config, out.snapshots_written, status);
  if (int sig = stop_signal()) reraise(sig);
  return status;
}

}  // namespace host
