// Readers of a machine: beside a writer that commits back to back each one
// gets a whole commit, and soon; and a reader needs only read permission (a
// read-only mount, a user who may not write the directory): it shows the
// machine and changes nothing in it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/machine/commit.h"
#include "host/machine/machine_dir.h"
#include "host/machine/testing/distinct_commits.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Clock = std::chrono::steady_clock;

// A writer commits back to back, three states in turn that tell each other
// apart in the text (the mode) and in every byte of the memory; at least
// 1,000 reads on eight threads meanwhile, going on until the writer has
// committed 1,000 times during them, however slow the machine. Regression:
// readers checked machine.txt again after reading all of the memory and
// started over when a commit had come, which beside a fast writer is nearly
// always: they gave up.
TEST(Readers, BesideAWriterCommittingBackToBackEachGetsAWholeCommit) {
  TempDir t;
  const MachineDir dir{t.path()};
  const DistinctCommits c;
  Committer committer(dir);
  committer.start_from(nullptr, nullptr);
  std::string error;
  ASSERT_TRUE(committer.commit(c.states[0], c.memories[0], false, &error)) << error;
  std::atomic<bool> done{false};
  std::atomic<long> commits{0};
  std::thread writer([&] {
    std::string why;
    for (long i = 1; !done; ++i) {
      // Every page of the memory is written each time.
      if (!committer.commit(c.states[i % 3], c.memories[i % 3], false, &why)) break;
      ++commits;
    }
  });
  constexpr long kCommitsDuring = 1000;
  // Beyond this many reads the writer is taken as stopped (the check below
  // then fails) rather than reading for ever.
  constexpr int kMostReads = 200000;
  std::atomic<int> next{0}, failed{0}, mixed{0}, stuck{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r)
    readers.emplace_back([&] {
      for (int n; (n = next++) < 1000 || (commits < kCommitsDuring && n < kMostReads);) {
        MachineState s;
        std::vector<uint8_t> memory;
        std::string problem;
        const auto start = Clock::now();
        const bool ok = read_machine_files(dir, &s, &memory, &problem);
        // Not a measure of speed (the benchmark has that): a read that waits
        // this long is waiting for the writer to stop.
        if (Clock::now() - start > std::chrono::seconds(20)) ++stuck;
        if (!ok) {
          ++failed;
          continue;
        }
        if (!c.whole(s, memory)) ++mixed;
      }
    });
  for (std::thread& r : readers) r.join();
  const long during = commits;
  done = true;
  writer.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(stuck, 0) << "readers that waited for the writer";
  EXPECT_GE(during, kCommitsDuring) << "the writer hardly committed while the reads went on";
}

// The executables: vtu commits at every key of a long script (Enter, then
// Down and Up over and over) while vtu-pc status runs, four at a time.
TEST(Readers, VtuPcStatusBesideAVtuRunThatCommitsAtEveryKey) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", "--machine=m set gc.13=5A").status, 0);
  std::string keys = "ENTER";
  for (int i = 0; i < 4000; ++i) keys += " DOWN UP";
  write_file(t / "keys.txt", keys + "\n");
  const pid_t writer = spawn({std::string(VTU_BINARY_DIR) + "/vtu", "--machine=" + (t / "m").string(), "--display=none",
                              "--keys=@" + (t / "keys.txt").string()});
  ASSERT_GT(writer, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int ran = 0, failed = 0;
  std::string first_error;
  bool writer_running = true;
  for (int round = 0; round < 50 && writer_running; ++round) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 4; ++i)
      pids.push_back(spawn({std::string(VTU_BINARY_DIR) + "/vtu-pc", "--machine=" + (t / "m").string(), "status"}, {},
                           {}, {.path = (t / ("err" + std::to_string(i))).string()}));
    for (int i = 0; i < 4; ++i) {
      const int raw = wait_for(pids[static_cast<size_t>(i)]);
      ++ran;
      if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        ++failed;
        if (first_error.empty()) first_error = read_file(t / ("err" + std::to_string(i)));
      }
    }
    writer_running = ::waitpid(writer, nullptr, WNOHANG) == 0;
  }
  EXPECT_GE(ran, 40) << "the writer ended before the readers could meet it";
  EXPECT_EQ(failed, 0) << first_error;
  if (writer_running) ::kill(writer, SIGTERM);
  const int raw = wait_for(writer);
  EXPECT_TRUE(WIFEXITED(raw) || WTERMSIG(raw) == SIGTERM);
}

// Every path under t/m with its size, one a line.
std::string listing(const fs::path& m) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(m))
    files[fs::relative(e.path(), m).string()] =
        e.is_regular_file() ? std::to_string(e.file_size()) + " " + read_file(e.path()).substr(0, 64) : "folder";
  std::string out;
  for (const auto& [name, what] : files) out += name + ": " + what + "\n";
  return out;
}

// The words that make t/m readable but not writable for the readers: as
// root a read-only bind mount of it in a mount namespace of the command's
// own (its path: t/ro); else the directory without write permission, for
// a root that may not mount (in a container) taken without the
// capabilities that pass every permission check.
std::string read_only(const TempDir& t, std::string* machine) {
  if (::geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0) {
    fs::create_directory(t / "ro");
    *machine = (t / "ro").string();
    const std::string m = shell_quote((t / "m").string()), ro = shell_quote(*machine);
    return "unshare -m sh -c 'mount --bind \"$0\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"' " +
           m + " " + ro + " ";
  }
  *machine = (t / "m").string();
  for (const auto& e : fs::recursive_directory_iterator(t / "m"))
    if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::remove);
  fs::permissions(t / "m", fs::perms::owner_write, fs::perm_options::remove);
  return ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
}

// status, status --json and screenshot on a machine the reader may not
// write: each shows the last commit, and the directory stays as it is,
// leftovers, an older layout and all. Regression: each stopped with 65
// "cannot write in DIR".
TEST(Readers, NeedOnlyReadPermissionAndChangeNothing) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& t);
  };
  const Case cases[] = {
      {"a machine with one commit", [](const TempDir&) {}},
      {"leftovers of a run that died",
       [](const TempDir& t) {
         write_file(t / "m/machine.txt.Zz9Yy8", read_file(t / "m/machine.txt"));
         write_file(t / "m/vram.0042.bin", std::string(4096, 'x'));
         write_file(t / "m/c/AUTOEXEC.BAT.Qq1Ww2", "");
       }},
      {"the older layout",
       [](const TempDir& t) {
         fs::rename(t / "m/vram.0001.bin", t / "m/vram.bin");
         std::string text = read_file(t / "m/machine.txt");
         text.erase(text.find("\nvram="));
         write_file(t / "m/machine.txt", text + "\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_EQ(run(t, "vtu-pc", "--machine=m set gc.13=5A").status, 0);
    c.make(t);
    fs::remove(t / "m/lock");
    std::string machine;
    const std::string shell = read_only(t, &machine);
    const std::string before = listing(t / "m");
    const std::string arg = shell_quote("--machine=" + machine);
    const Result status = run(t, "vtu-pc", arg + " status", shell);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("Refresh      GC 13h = 5Ah"), std::string::npos) << status.out;
    const Result json = run(t, "vtu-pc", arg + " status --json", shell);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"13\":\"5A\""), std::string::npos) << json.out;
    const Result shot = run(t, "vtu-pc", arg + " screenshot " + shell_quote((t / "shot.png").string()), shell);
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_TRUE(fs::exists(t / "shot.png"));
    EXPECT_EQ(listing(t / "m"), before) << "a reader changed the machine";
    // A writer is told why it cannot go on.
    const Result set = run(t, "vtu-pc", arg + " set gc.13=00", shell);
    EXPECT_EQ(set.status, 65) << set.err;
    EXPECT_NE(set.err.find("cannot write in"), std::string::npos) << set.err;
    EXPECT_EQ(listing(t / "m"), before);
    for (const auto& e : fs::recursive_directory_iterator(t / "m"))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(t / "m", fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
}  // namespace host
