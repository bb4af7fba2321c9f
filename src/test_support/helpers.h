// What tests, benchmarks and end-to-end checks share: a temporary folder,
// whole files read and written as bytes, shell quoting, and a built
// executable started with its standard files redirected.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"

// A test that needs what the browser's build (Emscripten, run under Node)
// cannot give, a second process or a hard link, skips there and says why.
#ifdef __EMSCRIPTEN__
#define VTU_SKIP_IN_BROWSER_BUILD(why) GTEST_SKIP() << "not in the browser's build: " << (why)
#else
#define VTU_SKIP_IN_BROWSER_BUILD(why) static_cast<void>(0)
#endif

namespace test_support {

/// True in the browser's build, where no second process runs.
#ifdef __EMSCRIPTEN__
inline constexpr bool kInBrowserBuild = true;
#else
inline constexpr bool kInBrowserBuild = false;
#endif

/// A fresh folder under the system's temporary folder, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vtu-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

using base::read_file;

/// Writes `bytes` as the whole of `p`, making its folder first.
inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

/// `s` as one word of a POSIX shell command line, whatever it holds.
inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// The words each in brackets, "[a][b c]", to compare lists of words in
/// one line.
inline std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += "[" + w + "]";
  return s;
}

/// Standard error of a run without the line that says it made a new
/// machine ("vtu: new machine in DIR (drive C: is DIR/c)"), for tests about
/// something else that start on a new machine.
inline std::string without_new_machine_line(std::string err) {
  for (const char* program : {"vtu: ", "vtu-pc: "}) {
    const std::string line = std::string(program) + "new machine in ";
    size_t at = err.rfind(line, 0) == 0 ? 0 : err.find("\n" + line);
    if (at == std::string::npos) continue;
    if (at > 0) ++at;
    const size_t end = err.find('\n', at);
    err.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return err;
}

/// Where a started program's standard input, output and error go: an open
/// descriptor (duplicated onto it, then closed in the child) or a file.
struct Redirect {
  std::string path = "/dev/null";
  int fd = -1;
};

/// Starts words[0] with words[1..] and no terminal; returns its PID, or -1.
/// `close_in_child` names descriptors the child must not keep (the other
/// end of a pipe).
inline pid_t spawn(const std::vector<std::string>& words, const Redirect& in = {}, const Redirect& out = {},
                   const Redirect& err = {}, int close_in_child = -1) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const Redirect* io[] = {&in, &out, &err};
  for (int n = 0; n < 3; ++n) {
    if (io[n]->fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, io[n]->fd, n);
    else
      posix_spawn_file_actions_addopen(&actions, n, io[n]->path.c_str(),
                                       n == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (close_in_child >= 0) posix_spawn_file_actions_addclose(&actions, close_in_child);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// The raw wait status of `pid`, once it has ended.
inline int wait_for(pid_t pid) {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return raw;
}

/// Polls `done` every 40 ms until it holds or `timeout_ms` have passed;
/// whether it held.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return done();
}

/// Everything written to `f` (a tmpfile), which is closed.
inline std::string slurp(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// For test programs that are not gtest ones (the checks in real terminals):
// the case being checked, and the failures so far, each said on standard
// error with its case.
inline std::string current_case;
inline int failures = 0;

inline void fail(const std::string& what) {
  std::fprintf(stderr, "FAIL [%s]: %s\n", current_case.c_str(), what.c_str());
  ++failures;
}
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

}  // namespace test_support
