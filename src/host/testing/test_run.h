// Runs the built executables as a user runs them, for host tests.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support/helpers.h"

namespace host::testing {

using namespace test_support;

struct Result {
  int status;
  std::string out, err;
};

/// Runs a built executable in `t` with its output in files and no desktop
/// (a developer's DISPLAY must not open windows in these runs); `shell`
/// comes first on the command line ("ulimit -f 16 && ", "umask 027 && ").
inline Result run(const test_support::TempDir& t, const std::string& program, const std::string& args,
                  const std::string& shell = "") {
  using test_support::shell_quote;
  const std::string out = (t / "out.txt").string(), err = (t / "err.txt").string();
  std::string cmd = "cd " + shell_quote(t.path().string()) + " && " + shell +
                    "env -u DISPLAY -u WAYLAND_DISPLAY -u VTU_DISPLAY " +
                    shell_quote(std::string(VTU_BINARY_DIR) + "/" + program) + " " + args + " </dev/null >" +
                    shell_quote(out) + " 2>" + shell_quote(err);
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::read_file(out), test_support::read_file(err)};
}

inline std::string machine_arg(const test_support::TempDir& t) {
  return test_support::shell_quote("--machine=" + (t / "m").string());
}

}  // namespace host::testing
