// The whole `M7,1,2,2,1 autotest 0` (every mode of the advanced monitor,
// no hold) on a machine of its own, with and without a commit of the machine
// directory at every wait of the program, as `vtu` does. The commits may cost
// at most a tenth of the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/runner.h"
#include "host/machine/commit.h"
#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "test_support/helpers.h"

namespace {

namespace fs = std::filesystem;

void autotest(benchmark::State& state, bool commit_at_waits) {
  const test_support::TempDir temp;
  const fs::path& root = temp.path();
  const host::MachineDir dir{root / "m"};
  long commits = 0, pages = 0;
  double memory_bytes = 0, copied_bytes = 0, text_bytes = 0;
  double in_commits_ms = 0;
  for (auto _ : state) {
    emu::MachineConfig config;
    config.clock = emu::ClockMode::kVirtual;
    config.current_dir = root;
    bool fresh = false;
    std::string error;
    host::Committer committer(dir);
    auto machine = host::load_machine(dir, config, &fresh, &error, &committer);
    if (!machine) {
      state.SkipWithError(error.c_str());
      break;
    }
    emu::Machine& m = *machine;
    m.trace().record(false);
    if (commit_at_waits)
      m.on_wait = [&](emu::WaitKind) {
        const auto start = std::chrono::steady_clock::now();
        const host::MachineState now = host::capture_machine_state(m);
        const std::vector<uint32_t> written = m.vga().take_written_pages();
        pages += static_cast<long>(written.size());
        committer.commit(now, std::as_const(m.vga()).vram(), written, false, &error);
        const host::CommitBytes& b = committer.last_bytes();
        memory_bytes += static_cast<double>(b.memory);
        copied_bytes += static_cast<double>(b.copied);
        text_bytes += static_cast<double>(b.text);
        in_commits_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++commits;
      };
    harness::run_program(m, {"M7,1,2,2,1", "autotest", "0"});
    m.on_wait = nullptr;
    host::commit_machine(committer, m, true, &error);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["commits_per_run"] = benchmark::Counter(static_cast<double>(commits) / runs);
  state.counters["pages_written_per_commit"] =
      benchmark::Counter(commits ? static_cast<double>(pages) / static_cast<double>(commits) : 0.0);
  state.counters["ms_in_commits_per_run"] = benchmark::Counter(in_commits_ms / runs);
  // What the commits write: the pages that differ from the file they
  // replace, the text, and what the kernel copies (the first commit's new
  // file starts as a copy of the old one where it is not shared).
  const double n = commits ? static_cast<double>(commits) : 1.0;
  state.counters["memory_bytes_per_commit"] = benchmark::Counter(memory_bytes / n);
  state.counters["text_bytes_per_commit"] = benchmark::Counter(text_bytes / n);
  state.counters["kernel_copied_bytes_per_run"] = benchmark::Counter(copied_bytes / runs);
}

void BM_AutotestAdvanced_FinalCommitOnly(benchmark::State& state) { autotest(state, false); }
void BM_AutotestAdvanced_CommitAtEveryWait(benchmark::State& state) { autotest(state, true); }

// Both variants run for at least two seconds, so that their means can be compared.
BENCHMARK(BM_AutotestAdvanced_FinalCommitOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AutotestAdvanced_CommitAtEveryWait)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
