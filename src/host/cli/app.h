// The two host commands as functions, so tests run them in-process; the
// *_main.cc files only hand them argv.
#pragma once
#include <sysexits.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Exit statuses of the host itself are those of <sysexits.h>, beside the
// program's own (0-6, see control/program.h and harness/runner.h):
//   EX_USAGE (64)       a malformed host option or command; nothing ran
//   EX_DATAERR (65)     the machine directory or its state cannot be used
//   EX_NOINPUT (66)     an input file a host option names cannot be read
//   EX_UNAVAILABLE (69) no usable display (--display=terminal without a terminal)
//   EX_SOFTWARE (70)    an internal error of the emulated PC
//   EX_CANTCREAT (73)   an output file cannot be created
//   EX_IOERR (74)       writing an output file failed
//   EX_TEMPFAIL (75)    the machine is in use by another run

/// The --version text of `program` ("vtu" or "vtu-pc").
std::string version_text(const char* program);

/// True when `name` ends in ".png" (in any case) after a file name.
bool png_file_name(std::string_view name);

/// `vtu WORDS...` (words = argv[1..]). Returns the exit status.
int run_vtu(const std::vector<std::string>& words);

/// `vtu-pc WORDS...`: output to `out`, messages to `err`.
int run_vtu_pc(const std::vector<std::string>& words, std::FILE* out, std::FILE* err);

/// What vtu-pc's tables name, for the shells' completions: its options
/// ("--machine" ... "-h"), and each command with its flags ("--json").
struct PcCommandWords {
  std::string name;
  std::vector<std::string> flags;
};
std::vector<std::string> vtu_pc_option_words();
std::vector<PcCommandWords> vtu_pc_command_words();

}  // namespace host
