// Whole runs: `M7,1,2,2,1 autotest 0` (33 screens) with snapshots beside the
// same run without (in this process, and as a process of its own), and the
// CPU time of starting `vtu M5` beside `vtu --version`, the executable
// built next to this benchmark.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "host/outputs/snapshots.h"
#include "reference.h"
#include "test_support/helpers.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kAutotest = {"M7,1,2,2,1", "autotest", "0"};

void autotest() {
  harness::TestPc pc;
  pc.machine().trace().record(false);
  pc.run(kAutotest);
}

void autotest_with_snapshots(const fs::path& dir) {
  fs::remove_all(dir);
  harness::TestPc pc;
  pc.machine().trace().record(false);
  host::SnapshotWriter writer;
  std::string error;
  writer.open(dir, &error);
  pc.machine().on_wait = [&](emu::WaitKind) { writer.write(pc.machine().render()); };
  pc.run(kAutotest);
  pc.machine().on_wait = nullptr;
  writer.finish();
}

void BM_Autotest(benchmark::State& state) {
  for (auto _ : state) autotest();
}
BENCHMARK(BM_Autotest)->Unit(benchmark::kMillisecond);

void BM_AutotestWithSnapshotsVsWithout(benchmark::State& state) {
  const test_support::TempDir temp;
  const fs::path& dir = temp.path();
  const double without = bench::best_ms(autotest, 5);
  bench::run_against(state, without, [&] { autotest_with_snapshots(dir / "shots"); });
}
BENCHMARK(BM_AutotestWithSnapshotsVsWithout)->Unit(benchmark::kMillisecond);

// The CPU time (user and system) of one run of the built vtu, in ms.
double vtu_cpu_ms(const std::vector<std::string>& args) {
  static const fs::path vtu = fs::read_symlink("/proc/self/exe").parent_path() / "vtu";
  std::vector<std::string> words = {vtu.string()};
  words.insert(words.end(), args.begin(), args.end());
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const pid_t pid = test_support::spawn(words);
  if (pid > 0) test_support::wait_for(pid);
  getrusage(RUSAGE_CHILDREN, &after);
  auto ms = [](const timeval& a, const timeval& b) {
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) / 1e3;
  };
  return ms(before.ru_utime, after.ru_utime) + ms(before.ru_stime, after.ru_stime);
}

// The wall time of one run of the built vtu, in ms.
double vtu_wall_ms(const std::vector<std::string>& args) {
  static const fs::path vtu = fs::read_symlink("/proc/self/exe").parent_path() / "vtu";
  std::vector<std::string> words = {vtu.string()};
  words.insert(words.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = test_support::spawn(words);
  if (pid > 0) test_support::wait_for(pid);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The whole `vtu --display=none M7,1,2,2,1 autotest 0` process with
// --snapshots into a fresh folder, beside the same run without, wall clock,
// the two interleaved (run it under taskset to pin it to one core or two).
void BM_AutotestProcessWithSnapshotsVsWithout(benchmark::State& state) {
  const test_support::TempDir temp;
  const fs::path& dir = temp.path();
  const std::string machine = "--machine=" + (dir / "m").string();
  std::vector<std::string> without = {machine, "--display=none"}, with = without;
  with.push_back("--snapshots=" + (dir / "shots").string());
  for (auto* args : {&without, &with}) args->insert(args->end(), kAutotest.begin(), kAutotest.end());
  vtu_wall_ms(without);  // the machine is made once
  std::vector<double> plain, pictures;
  for (auto _ : state) {
    fs::remove_all(dir / "shots");
    plain.push_back(vtu_wall_ms(without));
    pictures.push_back(vtu_wall_ms(with));
    state.SetIterationTime(pictures.back() / 1e3);
  }
  state.counters["ref_ms"] = median(plain);
  state.counters["with_ms"] = median(pictures);
  if (median(plain) > 0) state.counters["x_ref"] = median(pictures) / median(plain);
}
BENCHMARK(BM_AutotestProcessWithSnapshotsVsWithout)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_StartupM5VsVersion(benchmark::State& state) {
  const test_support::TempDir temp;
  const fs::path& dir = temp.path();
  const std::string machine = "--machine=" + (dir / "m").string();
  vtu_cpu_ms({machine, "--display=none", "M5"});  // the machine is made once
  double version = 1e300;
  for (int i = 0; i < 20; ++i) version = std::min(version, vtu_cpu_ms({"--version"}));
  double total = 0;
  for (auto _ : state) total += vtu_cpu_ms({machine, "--display=none", "M5"});
  // The runs are timed by the CPU the children used (the clock ticks of the
  // kernel's accounting, so a run or two says little).
  const double per_run = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
  state.counters["cpu_ms"] = per_run;
  state.counters["version_cpu_ms"] = version;
  if (version > 0) state.counters["x_ref"] = per_run / version;
}
BENCHMARK(BM_StartupM5VsVersion)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
