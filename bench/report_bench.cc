// The report page in a full snapshot folder: a whole run of the built vtu,
// `M7,1,2,2,1 autotest 0` with --snapshots, into a folder that already
// holds 1,000 pictures and their page, beside the same run into a fresh
// folder. Each picture adds its card to the page; the pictures already
// there cost their reading once, at the start.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/outputs/report.h"
#include "reference.h"
#include "test_support/helpers.h"

namespace {

namespace fs = std::filesystem;

// The vtu built next to this benchmark.
fs::path built_vtu() { return fs::read_symlink("/proc/self/exe").parent_path() / "vtu"; }

// Wall time of one whole run of vtu, in ms; *cpu_ms the CPU time it took
// (user and system, the picture writer's thread included).
double run_ms(const std::vector<std::string>& args, double* cpu_ms = nullptr) {
  std::vector<std::string> words = {built_vtu().string()};
  words.insert(words.end(), args.begin(), args.end());
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = test_support::spawn(words);
  if (pid > 0) test_support::wait_for(pid);
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_CHILDREN, &after);
  auto ms = [](const timeval& a, const timeval& b) {
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) / 1e3;
  };
  if (cpu_ms) *cpu_ms = ms(before.ru_utime, after.ru_utime) + ms(before.ru_stime, after.ru_stime);
  return wall;
}

std::vector<std::string> autotest_into(const fs::path& machine, const fs::path& folder) {
  return {"--machine=" + machine.string(),
          "--display=none",
          "--clock=virtual",
          "--snapshots=" + folder.string(),
          "M7,1,2,2,1",
          "autotest",
          "0"};
}

// The pictures numbered above `last` (and their text dumps), as a run
// leaves them.
void remove_after(const fs::path& folder, int last) {
  for (const fs::path& p : host::numbered_pictures(folder)) {
    if (std::stoi(p.filename().string().substr(0, 4)) <= last) continue;
    fs::path text = p;
    fs::remove(text.replace_extension(".txt"));
    fs::remove(p);
  }
}

void BM_RunIntoAFolderOf1000PicturesVsAFreshOne(benchmark::State& state) {
  const test_support::TempDir temp;
  const fs::path machine = temp / "m", seed = temp / "seed", full = temp / "full", fresh = temp / "fresh";
  run_ms(autotest_into(machine, seed));  // the machine, and one run's pictures
  // 1,000 pictures: the seed run's, again and again, numbered on, with the
  // page as the runs that took them would have left it.
  const std::vector<fs::path> pictures = host::numbered_pictures(seed);
  fs::create_directories(full);
  constexpr int kThere = 1000;
  for (int n = 1; n <= kThere && !pictures.empty(); ++n) {
    const fs::path& from = pictures[static_cast<size_t>(n - 1) % pictures.size()];
    const std::string rest = from.filename().string().substr(4);  // "-mode-03h.png"
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    fs::copy_file(from, full / (number + rest));
    fs::path text = from;
    if (fs::exists(text.replace_extension(".txt")))
      fs::copy_file(text, full / (number + fs::path(rest).replace_extension(".txt").string()));
  }
  std::string error;
  host::rebuild_report(full, &error);
  const std::string page = test_support::read_file(full / "index.html");

  double best_full = 1e300, best_fresh = 1e300, cpu_full = 1e300, cpu_fresh = 1e300, cpu = 0;
  for (auto _ : state) {
    // Pairs taken in turn, so that a busy moment of the machine falls on both.
    state.PauseTiming();
    remove_after(full, kThere);  // the folder as it was, its page too
    test_support::write_file(full / "index.html", page);
    state.ResumeTiming();
    best_full = std::min(best_full, run_ms(autotest_into(machine, full), &cpu));
    cpu_full = std::min(cpu_full, cpu);
    state.PauseTiming();
    fs::remove_all(fresh);
    state.ResumeTiming();
    best_fresh = std::min(best_fresh, run_ms(autotest_into(machine, fresh), &cpu));
    cpu_fresh = std::min(cpu_fresh, cpu);
  }
  state.counters["pictures"] = static_cast<double>(host::numbered_pictures(full).size());
  state.counters["full_ms"] = best_full;
  state.counters["ref_ms"] = best_fresh;  // the same run into a fresh folder
  if (best_fresh > 0) state.counters["x_ref"] = best_full / best_fresh;
  // The CPU both took (the kernel's accounting ticks, so coarser but less
  // moved by other work on the machine).
  if (cpu_fresh > 0) state.counters["x_ref_cpu"] = cpu_full / cpu_fresh;
}
BENCHMARK(BM_RunIntoAFolderOf1000PicturesVsAFreshOne)->Unit(benchmark::kMillisecond)->Iterations(7);

// The page's share alone, in this process: opening a folder of 1,000
// pictures and adding a run's 33 cards, beside the same on a fresh folder.
void BM_PageOfAFolderOf1000PicturesVsAFreshOne(benchmark::State& state) {
  const test_support::TempDir temp;
  const fs::path machine = temp / "m", seed = temp / "seed", full = temp / "full", fresh = temp / "fresh";
  run_ms(autotest_into(machine, seed));
  std::vector<host::ReportPicture> run;
  for (const fs::path& p : host::numbered_pictures(seed)) {
    host::ReportPicture picture;
    std::string error;
    host::read_report_picture(p, &picture, &error);
    run.push_back(picture);
  }
  fs::create_directories(full);
  const std::vector<fs::path> files = host::numbered_pictures(seed);
  for (int n = 1; n <= 1000 && !files.empty(); ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    const fs::path& from = files[static_cast<size_t>(n - 1) % files.size()];
    fs::copy_file(from, full / (number + from.filename().string().substr(4)));
  }
  std::string error;
  host::rebuild_report(full, &error);
  const std::string page = test_support::read_file(full / "index.html");
  auto one_run = [&](const fs::path& folder) {
    host::ReportWriter writer;
    int status = 0;
    writer.open(folder, &status, &error);
    for (const host::ReportPicture& p : run)
      writer.add(p.file, p.width, p.height, p.texts, &status, &error, p.text_file);
  };
  const double fresh_ms = bench::best_ms([&] {
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    one_run(fresh);
  });
  bench::run_against(state, fresh_ms, [&] {
    test_support::write_file(full / "index.html", page);
    one_run(full);
  });
  state.counters["run_ms"] = bench::best_ms([&] { run_ms(autotest_into(machine, fresh)); }, 3);
}
BENCHMARK(BM_PageOfAFolderOf1000PicturesVsAFreshOne)->Unit(benchmark::kMillisecond);

}  // namespace
