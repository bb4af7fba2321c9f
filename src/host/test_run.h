// Runs the built executables as a user runs them, for host tests.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/test_dir.h"

namespace host::testing {

struct Result {
  int status;
  std::string out, err;
};

// Everything written to `f` (a tmpfile), which is closed.
inline std::string slurp(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs a built executable in `t` with its output in files; returns the status.
inline Result run(const TempDir& t, const std::string& program, const std::string& args) {
  const std::string out = (t / "out.txt").string(), err = (t / "err.txt").string();
  // No desktop: a developer's DISPLAY must not open windows in these runs.
  std::string cmd = "cd " + quote(t.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u VTU_DISPLAY " +
                    quote(std::string(VTU_BINARY_DIR) + "/" + program) +
                    " " + args + " </dev/null >" + quote(out) + " 2>" + quote(err);
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

inline std::string machine_arg(const TempDir& t) { return quote("--machine=" + (t / "m").string()); }

}  // namespace host::testing
