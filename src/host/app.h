// The two host commands as functions, so tests run them in-process; the
// *_main.cc files only hand them argv.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// Exit statuses of the host itself, beside the program's own (0-6, see
// control/program.h and harness/runner.h).
constexpr int EXIT_USAGE = 64;        // a malformed host option or command; nothing ran
constexpr int EXIT_MACHINE = 65;      // the machine directory or its state cannot be used
constexpr int EXIT_FILE = 66;         // a file a host option names cannot be read or written
constexpr int EXIT_NO_TERMINAL = 69;  // --display=terminal without a usable terminal
constexpr int EXIT_INTERNAL = 70;     // an internal error of the emulated PC

/// The version line of both commands.
extern const char* const version_text;

/// `vtu WORDS...` (words = argv[1..]). Returns the exit status.
int run_vtu(const std::vector<std::string>& words);

/// `vtu-pc WORDS...`: output to `out`, messages to `err`.
int run_vtu_pc(const std::vector<std::string>& words, std::FILE* out, std::FILE* err);

}  // namespace host
