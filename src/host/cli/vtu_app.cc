// `vtu`: host options, the machine directory, the display and the keys
// around one run of the program. The steps of a run are in vtu_run.h.
#include <sysexits.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "emu/dos.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "harness/program_view.h"
#include "harness/runner.h"
#include "host/cli/app.h"
#include "host/cli/hints.h"
#include "host/cli/options.h"
#include "host/cli/run_end.h"
#include "host/cli/vtu_run.h"
#include "host/core/input_file.h"
#include "host/core/program_output.h"
#include "host/core/quote.h"
#include "host/core/signals.h"
#include "host/machine/commit.h"
#include "host/machine/holder.h"
#include "host/machine/machine_dir.h"
#include "host/outputs/report.h"

namespace host {

namespace fs = std::filesystem;

std::string version_text(const char* program) {
  return std::string(program) +
         " (vtu) 1.22\n"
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

// "vtu --machine M5": the program's word became the machine's directory.
void tell_a_new_machine(const RunRequest& request, const HeldMachine& held) {
  std::error_code ec;
  fs::path root = fs::absolute(held.dir.root, ec).lexically_normal();
  if (root.empty()) root = held.dir.root;
  complain("new machine in " + shown_text(root.string()) + " (drive C: is " + shown_text((root / "c").string()) + ")");
  const HostOptions& opt = request.opt;
  if (!opt.machine_next_word || !harness::is_program_word(opt.machine)) return;
  // The same command line with the word as the program's first.
  std::vector<std::string> meant{"vtu"};
  const std::vector<std::string>& host = request.host_words;
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] != "--" && host[i].find('=') == std::string::npos && host_option_named(host[i]) == "machine") {
      ++i;  // and its value
      continue;
    }
    if (host[i] != "--") meant.push_back(host[i]);
  }
  meant.push_back(opt.machine);
  meant.insert(meant.end(), opt.program_args.begin(), opt.program_args.end());
  complain("--machine took " + quoted_text(opt.machine) + " for its directory, so it made a machine called " +
           quoted_text(opt.machine) + "; did you mean " + quoted_text(command_line_text(meant)) + "?");
}

// After the run: the hints for its command line and what ended it, where
// the pictures are, and, to a terminal, what the run changed.
void tell_the_end(const RunRequest& request, HeldMachine& held, const RunOutputs& out, int status) {
  const HostOptions& opt = request.opt;
  // A new machine is told once it is there: saved by the run.
  std::error_code ec;
  if (held.fresh && fs::exists(held.dir.state_file(), ec)) tell_a_new_machine(request, held);
  RunSeen seen;
  seen.host_words = request.host_words;
  seen.args = opt.program_args;
  seen.status = status;
  seen.run = harness::program_run();
  const MachineFacts after = machine_facts(*held.machine);
  seen.gc12_before = held.before.gc12;
  seen.gc13_before = held.before.gc13;
  seen.gc12_after = after.gc12;
  seen.gc13_after = after.gc13;
  seen.modes_given = opt.modes_given;
  if (!opt.machine.empty()) {
    seen.vtu_prefix = command_line_text({"vtu", "--machine=" + opt.machine});
    seen.vtu_pc_prefix = command_line_text({"vtu-pc", "--machine=" + opt.machine});
  }
  for (const std::string& hint : command_line_hints(seen)) complain(hint);
  if (status == harness::kExitLogMissing)
    complain(shown_text((held.config.current_dir / "vtu.log").string()) +
             ": cannot be read, so the log keyword tested no mode");
  if (status == harness::kExitKeysExhausted) {
    if (out.window_closed)
      complain(out.saved ? "window closed; machine saved" : "window closed");
    else if (opt.keys_given)
      complain("the key script is used up while the program waits for a key");
    else
      complain("the input has ended while the program waits for a key");
  }
  if (!opt.snapshots.empty())
    complain(snapshots_line(opt.snapshots, out.snapshots_written, out.out_of_range, out.reporting));
  if (::isatty(2) && !stop_signal()) complain(closing_line(held.before, after, harness::mode_word(opt.program_args)));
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
  request->host_words.assign(words.begin(), words.end() - static_cast<std::ptrdiff_t>(opt.program_args.size()));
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
  if (int held_elsewhere =
          take_machine(held->lock, held->dir, opt.wait_seconds, command_line("vtu", words), "vtu", stderr))
    return held_elsewhere;

  emu::MachineConfig& config = held->config;
  std::error_code ec;
  config.current_dir = fs::current_path(ec);
  config.clock = opt.clock;
  config.clock_start_second = opt.clock_start;
  config.clock_step_ms = opt.clock_step_ms;
  held->committer.emplace(held->dir);
  held->machine = load_machine(held->dir, config, &held->fresh, &error, &*held->committer, Access::kWrite, &status);
  if (!held->machine) {
    complain(error);
    return status;
  }
  held->before = machine_facts(*held->machine);
  // --modes: the program reads its list as vtu.log, which stays as it is.
  if (opt.modes_given) held->machine->dos().serve("VTU.LOG", mode_list_text(opt.modes));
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
  if (out.out_of_memory)
    std::fputs("vtu: out of memory\n", stderr);  // written without allocating
  else
    tell_the_end(request, held, out, status);
  if (int sig = stop_signal()) reraise(sig);
  return status;
}

}  // namespace host
