// What the executables make of inputs that are too large, not files, or
// hostile, and of output files they cannot create or fill: each case ends
// with its status and a message naming the file, never a hang or an abort.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/outputs/animation.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A key script of exactly `bytes` bytes: blanks, then ESC at the end.
std::string script_of(std::size_t bytes) { return std::string(bytes - 4, ' ') + "ESC\n"; }

bool has_control_bytes(const std::string& s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

struct Case {
  const char* name;
  std::function<void(const TempDir&)> setup;
  std::string program, args;
  int status;
  std::string message;  // the start of a line of standard error, after "vtu: " or "vtu-pc: "
  bool ran;             // the program ran (and wrote the Monitor Type) before the failure
};

// Inputs too large, not files or hostile, and outputs that cannot be made.
std::vector<Case> bad_inputs() {
  const std::string esc_title = "\"$(printf '\\033]2;TITLE\\007')\"";
  return {
      {"a key script that is a directory", [](const TempDir& t) { fs::create_directory(t / "keys"); }, "vtu",
       "--keys=@keys /NA", EX_NOINPUT, "keys: cannot read the key script: Is a directory", false},
      {"a key script that is a FIFO", [](const TempDir& t) { ASSERT_EQ(::mkfifo((t / "keys").c_str(), 0600), 0); },
       "vtu", "--keys=@keys /NA", EX_NOINPUT, "keys: cannot read the key script: not a regular file", false},
      {"a key script that is a device", nullptr, "vtu", "--keys=@/dev/zero /NA", EX_NOINPUT,
       "/dev/zero: cannot read the key script: not a regular file", false},
      {"a key script that is missing", nullptr, "vtu", "--keys=@missing.txt /NA", EX_NOINPUT,
       "missing.txt: cannot read the key script: No such file or directory", false},
      {"a key script over 1 MiB", [](const TempDir& t) { write_file(t / "keys", script_of((1 << 20) + 1)); }, "vtu",
       "--keys=@keys /NA", EX_NOINPUT, "keys: cannot read the key script: larger than 1 MiB", false},
      {"a key script of exactly 1 MiB", [](const TempDir& t) { write_file(t / "keys", script_of(1 << 20)); }, "vtu",
       "--keys=@keys /NA", 0, "", false},
      {"a trace on a full disk", nullptr, "vtu", "--trace=/dev/full M5", EX_IOERR,
       "/dev/full: cannot write the trace: No space left on device (it holds the first 0 lines, 0 bytes)", true},
      {"a trace that cannot be created", nullptr, "vtu", "--trace=nodir/trace.txt M5", EX_CANTCREAT,
       "nodir/trace.txt: cannot create the trace file: No such file or directory", false},
      {"a key record on a full disk", nullptr, "vtu", "--keys=ESC --record=/dev/full /NA", EX_IOERR,
       "/dev/full: cannot write the key record: No space left on device", false},
      {"a key record that cannot be created", nullptr, "vtu", "--keys=ESC --record=nodir/keys.txt /NA", EX_CANTCREAT,
       "nodir/keys.txt: cannot create the key record: No such file or directory", false},
      {"control bytes in an option value", nullptr, "vtu", "--display=" + esc_title + " M5", EX_USAGE,
       "--display: expected auto, terminal, window or none, found \"\\x1B]2;TITLE\\x07\"", false},
      {"a 100 kB option value", nullptr, "vtu", "--clock=" + std::string(100000, 'v') + " M5", EX_USAGE,
       "--clock: expected real or virtual[:START[:STEP_MS]], found \"" + std::string(200, 'v') + "...\"", false},
      {"a 100 kB word in a key script", [](const TempDir& t) { write_file(t / "keys", std::string(100000, 'A')); },
       "vtu", "--keys=@keys /NA", EX_USAGE, "--keys: unknown key \"" + std::string(187, 'A') + "...\n", false},
      {"control bytes in a file name", nullptr, "vtu", "--trace=" + esc_title + "/t M5", EX_CANTCREAT,
       "\\x1B]2;TITLE\\x07/t: cannot create the trace file: No such file or directory", false},
      {"control bytes in a vtu-pc command", nullptr, "vtu-pc", esc_title, EX_USAGE,
       "unknown command \"\\x1B]2;TITLE\\x07\"", false},
      {"control bytes in a vtu-pc setting", nullptr, "vtu-pc", "set " + esc_title + "=1", EX_USAGE,
       "unknown name \"\\x1B]2;TITLE\\x07\"", false},
  };
}

TEST(BoundedInput, EveryBadInputOrOutputFileHasItsStatusAndMessage) {
  for (const Case& c : bad_inputs()) {
    SCOPED_TRACE(c.name);
    TempDir t;
    if (c.setup) c.setup(t);
    const std::string display = c.program == "vtu" ? " --display=none" : "";
    Result r = run(t, c.program, machine_arg(t) + display + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.message.empty()) {
      EXPECT_EQ(without_new_machine_line(r.err), "");
    } else {
      EXPECT_NE(r.err.find(c.program + ": " + c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(has_control_bytes(r.err)) << r.err;
    EXPECT_LT(r.err.size(), 2500u);  // the message and the usage text, never the whole input
    EXPECT_EQ(r.out.find("Monitor Type (5)") != std::string::npos, c.ran) << r.out;
  }
}

// A machine directory whose name holds control bytes, in the messages of
// both commands about it: named, but never acting on the terminal.
TEST(BoundedInput, AMachinePathIsShownWithoutItsControlBytes) {
  TempDir t;
  write_file(t / "m\x1B]2;T\x07", "a file, not a folder");
  for (const std::string program : {"vtu", "vtu-pc"}) {
    SCOPED_TRACE(program);
    const std::string machine = "--machine=\"$(printf 'm\\033]2;T\\007')\" ";
    Result r = run(t, program, machine + (program == "vtu" ? "--display=none M5" : "reset"));
    EXPECT_EQ(r.status, EX_DATAERR) << r.err;
    EXPECT_NE(r.err.find("m\\x1B]2;T\\x07"), std::string::npos) << r.err;
    EXPECT_FALSE(has_control_bytes(r.err)) << r.err;
  }
}

// vtu.log is read as far as its twentieth number and no further, however
// large the file: a gigabyte, nearly all of it a hole, after 25 numbers.
TEST(BoundedInput, AHugeVtuLogIsReadOnlyToItsTwentiethNumber) {
  TempDir t;
  std::string numbers;
  for (int i = 0; i < 25; ++i) numbers += "13,\r\n";
  write_file(t / "vtu.log", numbers);
  ASSERT_EQ(::truncate((t / "vtu.log").c_str(), off_t{1} << 30), 0);
  Result r = run(t, "vtu", machine_arg(t) + " --display=none --clock=virtual --trace=trace.txt M5 log 0");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string trace = read_file(t / "trace.txt");
  int reads = 0;
  for (std::size_t at = 0; (at = trace.find("\ndos read ", at)) != std::string::npos; ++at) ++reads;
  EXPECT_EQ(reads, 20);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than any limit leaves
#else
constexpr bool kSanitized = false;
#endif

// `vtu` run under an address-space limit of `kb` KiB.
Result run_limited(const TempDir& t, long kb, const std::string& args) {
  const std::string out = (t / "out.txt").string(), err = (t / "err.txt").string();
  const std::string cmd = "cd '" + t.path().string() + "' && ulimit -v " + std::to_string(kb) + " && exec '" +
                          VTU_BINARY_DIR + "/vtu' " + args + " </dev/null >'" + out + "' 2>'" + err + "'";
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// The least address-space limit, in steps of 1000 KiB, under which `vtu
// --version` starts; 0 when none up to 200000 KiB does.
long least_to_start(const TempDir& t) {
  for (long kb = 2000; kb <= 200000; kb += 1000)
    if (run_limited(t, kb, "--version").status == 0) return kb;
  return 0;
}

// Memory that runs out anywhere on the host side ends the run with one line
// and status 70, never with an abort: the run is tried under limits from the
// least the executable starts with to well above what it needs.
TEST(BoundedInput, AnAllocationFailureIsAMessageAndStatus70) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under a sanitizer";
  TempDir t;
  const long least = least_to_start(t);
  ASSERT_GT(least, 0) << "vtu --version never started";
  int out_of_memory = 0;
  for (long kb = least; kb <= least + 12000; kb += 1000) {
    SCOPED_TRACE(std::to_string(kb) + " KiB");
    fs::remove_all(t / "m");
    Result r = run_limited(t, kb, machine_arg(t) + " --display=none M5");
    ASSERT_NE(r.status, -1) << "killed by a signal: " << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    if (r.status == 70) {
      EXPECT_EQ(r.err, "vtu: out of memory\n");
      ++out_of_memory;
    }
  }
  EXPECT_GT(out_of_memory, 0) << "no limit made an allocation fail";
  EXPECT_EQ(run_limited(t, least + 200000, machine_arg(t) + " --display=none M5").status, 0);
}

// The same with every output that works on a thread of its own or holds
// much memory: snapshots (encoded on the writer's thread), the trace and the
// capture, through the whole range of limits at which the run needs more
// than it gets. Each run ends with 0 or with "vtu: out of memory" and 70,
// never an abort, and leaves a machine that loads. Regression: the snapshot
// writer's thread ended the process through std::terminate (status 134).
TEST(BoundedInput, EveryOutputOutOfMemoryIsStatus70AndTheMachineLoads) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under a sanitizer";
  TempDir t;
  const long least = least_to_start(t);
  ASSERT_GT(least, 0) << "vtu --version never started";
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " reset").status, 0);  // a machine there to load
  int out_of_memory = 0, whole = 0;
  // A build without libwebp has no capture to run out of memory in.
  const std::string capture = AnimationEncoder::available() ? " --capture=run.webp" : "";
  for (long kb = least; kb <= least + 160000 && whole < 3; kb += 2500) {
    SCOPED_TRACE(std::to_string(kb) + " KiB");
    fs::remove_all(t / "shots");
    const Result r = run_limited(t, kb,
                                 machine_arg(t) +
                                     " --display=none --clock=virtual --snapshots=shots "
                                     "--trace=trace.txt" +
                                     capture + " M2 autotest 0");
    ASSERT_NE(r.status, -1) << "killed by a signal: " << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_TRUE(r.status == 0 || r.status == 70) << r.status << ": " << r.err;
    if (r.status == 70) {
      // Told once, and last: nothing after it claims pictures or a page.
      const size_t at = r.err.find("vtu: out of memory\n");
      EXPECT_NE(at, std::string::npos) << r.err;
      EXPECT_EQ(r.err.rfind("vtu: out of memory\n"), at) << r.err;
      EXPECT_EQ(at + std::strlen("vtu: out of memory\n"), r.err.size()) << r.err;
      ++out_of_memory;
    }
    if (r.status == 0) ++whole;
    EXPECT_EQ(run(t, "vtu-pc", machine_arg(t) + " status").status, 0) << "the machine does not load after " << kb;
  }
  EXPECT_GT(out_of_memory, 3) << "hardly a limit made an allocation fail";
  EXPECT_EQ(whole, 3) << "no limit let the run through";
}

}  // namespace
}  // namespace host
