// A machine while a run holds it and when a run is ended from outside: a
// signal saves what the program wrote before the run ends by that signal,
// and readers see the holder's last wait without waiting for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

bool wait_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A vtu run in the background; its keys come through a pipe (standard
// input) that stays open until close_keys().
struct LiveRun {
  pid_t pid = -1;
  int keys = -1;
  fs::path out, err;
  LiveRun(const TempDir& t, const std::vector<std::string>& args, const std::string& typed) {
    out = t / "live.out";
    err = t / "live.err";
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::vector<std::string> words = {std::string(VTU_BINARY_DIR) + "/vtu", "--machine=" + (t / "m").string()};
    words.insert(words.end(), args.begin(), args.end());
    pid = spawn(words, {.fd = fds[0]}, {.path = out.string()}, {.path = err.string()}, fds[1]);
    ::close(fds[0]);
    keys = fds[1];
    if (!typed.empty()) (void)!::write(keys, typed.data(), typed.size());
  }
  void close_keys() {
    if (keys >= 0) ::close(keys);
    keys = -1;
  }
  // The raw wait status.
  int wait() {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    pid = -1;
    return raw;
  }
  ~LiveRun() {
    close_keys();
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      wait();
    }
  }
};

// The Monitor Type the last commit of t/m holds (-1: none loads).
int committed_type(const TempDir& t) {
  MachineState s;
  std::vector<uint8_t> vram;
  std::string error;
  if (!read_machine_files(MachineDir{t / "m"}, &s, &vram, &error)) return -1;
  return s.gc[0x12] >> 4;
}

constexpr const char* kMenuKeys = "\r\r";  // the Monitor Type list, its first row chosen

// What the menu keys choose, from a run whose input ends after them.
int type_the_menu_keys_choose() {
  TempDir t;
  LiveRun r(t, {"--display=none"}, kMenuKeys);
  r.close_keys();
  const int raw = r.wait();
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 6) << read_file(r.err);
  return committed_type(t);
}

TEST(LiveMachine, ASignalOrTheInputClosedKeepsTheMonitorTypeTheRunWrote) {
  const int menu_type = type_the_menu_keys_choose();
  ASSERT_GT(menu_type, 0);
  struct Case {
    const char* name;
    bool autotest;  // else the Monitor Type menu, waiting for a key
    int signal;     // 0: the input is closed
  } cases[] = {
      {"M5 autotest, SIGINT", true, SIGINT}, {"M5 autotest, SIGTERM", true, SIGTERM},
      {"M5 autotest, SIGHUP", true, SIGHUP}, {"menu, SIGINT", false, SIGINT},
      {"menu, SIGTERM", false, SIGTERM},     {"menu, SIGHUP", false, SIGHUP},
      {"menu, the input closed", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const int want = c.autotest ? 5 : menu_type;
    LiveRun r(t,
              c.autotest ? std::vector<std::string>{"--display=none", "M5", "autotest"}
                         : std::vector<std::string>{"--display=none"},
              c.autotest ? "" : kMenuKeys);
    // The run holds each screen: at the first wait the type is committed.
    ASSERT_TRUE(wait_until([&] { return committed_type(t) == want; })) << read_file(r.err);
    if (c.signal)
      ::kill(r.pid, c.signal);
    else
      r.close_keys();
    const int raw = r.wait();
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.signal) << raw << read_file(r.err);
    } else {
      EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 6) << raw;
    }
    EXPECT_EQ(committed_type(t), want);
    // Ended in order: the final save done and the holder record taken away
    // (a run the signal ended on the spot leaves it).
    EXPECT_FALSE(fs::exists(t / "m" / "holder"));
    EXPECT_EQ(read_file(t / "m" / "c" / "AUTOEXEC.BAT").find("VTU.EXE"), std::string::npos);
  }
}

TEST(LiveMachine, StatusAndScreenshotReadTheLastWaitOfARunThatHoldsTheMachine) {
  TempDir t;
  LiveRun r(t, {"--display=none", "--snapshots=" + (t / "shots").string()}, kMenuKeys);
  // Three waits: the menu, the list, the menu again with the type chosen.
  // The commit of a wait comes before its snapshot.
  ASSERT_TRUE(wait_until([&] { return fs::exists(t / "shots" / "0003-mode-03h.png"); })) << read_file(r.err);

  const auto started = std::chrono::steady_clock::now();
  testing::Result status = testing::run(t, "vtu-pc", testing::machine_arg(t) + " status");
  testing::Result json = testing::run(t, "vtu-pc", testing::machine_arg(t) + " status --json");
  testing::Result shot = testing::run(t, "vtu-pc", testing::machine_arg(t) + " screenshot now.png");
  // Far less than the 5 s a writer would wait for the holder.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  const std::string holder = "in use by vtu (PID " + std::to_string(r.pid) + ", \"vtu --machine=" + (t / "m").string() +
                             " --display=none --snapshots=" + (t / "shots").string() + "\") since ";
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find(holder), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("; state as of its last wait\n"), std::string::npos) << status.out;
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(",\"in_use\":{\"pid\":" + std::to_string(r.pid) + ",\"command\":\"vtu --machine="),
            std::string::npos)
      << json.out;
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_NE(shot.err.find(holder), std::string::npos) << shot.err;
  const testing::Decoded live = testing::decode(read_file(t / "now.png"));
  const testing::Decoded last_wait = testing::decode(read_file(t / "shots" / "0003-mode-03h.png"));
  ASSERT_TRUE(live.ok && last_wait.ok);
  EXPECT_TRUE(live.rows == last_wait.rows && live.palette == last_wait.palette) << "not the screen of the last wait";

  r.close_keys();
  r.wait();
  json = testing::run(t, "vtu-pc", testing::machine_arg(t) + " status --json");
  EXPECT_NE(json.out.find(",\"in_use\":null,"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace host
