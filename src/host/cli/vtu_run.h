// One run of `vtu` in its steps: what each step sets up for the next.
// run_vtu (vtu_app.cc) calls them in order; a step that returns a status
// other than 0 ends the run with it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "host/cli/options.h"
#include "host/cli/run_end.h"
#include "host/core/output_file.h"
#include "host/core/program_output.h"
#include "host/machine/commit.h"
#include "host/machine/machine_dir.h"
#include "host/outputs/capture.h"
#include "host/outputs/report.h"
#include "host/outputs/snapshots.h"
#include "host/screen/display.h"

namespace host {

/// One line "vtu: MESSAGE" on standard error; no control byte of the
/// message reaches the terminal.
void complain(const std::string& message);

/// What the command line asks for, read whole before anything runs.
struct RunRequest {
  HostOptions opt;
  std::vector<uint16_t> script;         // --keys, parsed
  std::string command_line;             // as the pictures record it
  std::vector<std::string> host_words;  // the words before the program's
};

/// The machine a run holds, from its directory to the loaded machine.
struct HeldMachine {
  MachineDir dir;
  MachineLock lock;
  emu::MachineConfig config;
  std::optional<Committer> committer;
  std::unique_ptr<emu::Machine> machine;
  bool fresh = false;   // made by this run
  MachineFacts before;  // as the run found it
};

/// What a run holds open beside the machine; the display closes first.
struct RunResources {
  OutputFile trace, record;
  std::unique_ptr<Display> display;
  ~RunResources() {
    if (display) display->close();
  }
};

/// Everything a run writes besides the machine: files, pictures, the report
/// page, the capture, and the display that shows the screen.
struct RunOutputs {
  explicit RunOutputs(const HostOptions& opt) : capture(opt.clock, opt.clock_step_ms) {}
  RunResources res;
  SnapshotWriter snapshots;
  bool snapshotting = false;  // cleared when a picture fails (told after the run)
  ReportWriter report;
  bool reporting = false;  // cleared when the page fails (told after the run)
  int report_status = 0;
  std::string report_error;
  std::string run_date;
  CaptureRecorder capture;
  bool capturing = false;
  int snapshots_written = 0;         // known once finish_outputs ran
  std::atomic<int> out_of_range{0};  // pictures the monitor could not show
  bool window_closed = false;        // the run ended because its window was closed
  bool saved = false;                // the last commit was written
  bool out_of_memory = false;        // an allocation failed, on any thread: the run ends with that alone
};

/// --help, --version or a refused option or key script: the status to end
/// with (after the message); nullopt to go on with *request filled in.
std::optional<int> read_request(const std::vector<std::string>& words, RunRequest* request);

/// Takes the machine directory and loads its machine; from then on a signal
/// ends the run at the program's next poll. 0 or the status to end with.
int hold_machine(const RunRequest& request, const std::vector<std::string>& words, HeldMachine* held);

/// Creates the trace (`m` writes it from now on), the snapshot folder and its
/// report page, and checks the capture can be written. 0 or the status to
/// end with.
int open_outputs(const HostOptions& opt, emu::Machine& m, RunOutputs* out);

/// Opens the display asked for (or chosen), else the key record file.
/// 0 or the status to end with.
int open_display(const HostOptions& opt, RunOutputs* out);

/// Runs the program on the held machine with the display, keys and outputs
/// attached, and detaches them again. The program's exit status (128 + a
/// signal that stopped it, EX_SOFTWARE for an internal error).
int run_attached(const RunRequest& request, HeldMachine& held, RunOutputs& out, ProgramOutput& pass);

/// Ends the program's text, finishes every output file and commits the
/// machine; each failure is told and turns a status of 0 into its own.
int finish_outputs(const HostOptions& opt, HeldMachine& held, RunOutputs& out, ProgramOutput& pass, int status);

}  // namespace host
