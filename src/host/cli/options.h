// The host options of `vtu`: the words starting with "--" before the
// program's own command line.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "host/cli/long_options.h"

namespace host {

enum class DisplayKind { kAutomatic, kTerminal, kWindow, kNone };
enum class GraphicsKind { kAutomatic, kKitty, kSixel, kSymbols };

/// The names of --display and --graphics, in the order the help lists them.
std::span<const Choice<DisplayKind>> display_choices();
std::span<const Choice<GraphicsKind>> graphics_choices();
/// The name of a --graphics value ("auto" for automatic).
const char* graphics_name(GraphicsKind kind);

struct HostOptions {
  std::string machine;  // --machine=DIR (empty: the default machine)
  bool keys_given = false;
  std::string keys;       // --keys=SCRIPT, or the contents of --keys=@FILE
  std::string keys_file;  // the FILE of --keys=@FILE (read by the caller)
  DisplayKind display = DisplayKind::kAutomatic;
  GraphicsKind graphics = GraphicsKind::kAutomatic;
  bool dos_output = false;  // --dos-output: the program's bytes as they are, in pipes too
  std::string record;       // --record=FILE
  std::string snapshots;    // --snapshots=DIR
  std::string trace;        // --trace=FILE
  std::string capture;      // --capture=FILE
  emu::ClockMode clock = emu::ClockMode::kReal;
  int clock_start = 0;      // virtual clock: first seconds value
  int clock_step_ms = 250;  // virtual clock: advance per reading
  int wait_seconds = 5;     // --wait=SECONDS: how long to wait for a machine another run holds
  bool modes_given = false;
  std::vector<uint16_t> modes;            // --modes=LIST: the log keyword's modes, in place of vtu.log
  bool machine_next_word = false;         // --machine took its value from the word after it
  bool exact_timing = false;              // --exact-timing: the window's output takes the card's signals
  bool force_timing = false;              // --force-timing: also those its monitor cannot take
  bool help = false;                      // --help or -h
  bool version = false;                   // --version or -V
  std::vector<std::string> program_args;  // the program's command line, untouched
};

/// Splits argv[1..] into host options and the program's words: host options
/// come first ("--name=VALUE", "--name VALUE" or an unambiguous prefix of the
/// name); the first word not starting with "--", or everything after a lone
/// "--", belongs to the program. False with a message on a malformed host
/// option.
bool parse_host_options(const std::vector<std::string>& words, HostOptions* out, std::string* error);

/// The usage text of `vtu --help`.
extern const char* const kHostUsage;

/// The names of the host options (without "--"), in the order of the help.
std::vector<std::string> host_option_names();
/// The words that name the host options: "--machine" ... "-h", "-V".
std::vector<std::string> host_option_words();
/// The host option that `word` ("--snap=d", "--display") names, exactly or
/// by an unambiguous beginning; empty when none.
std::string host_option_named(std::string_view word);
/// True when the host option `name` takes a value.
bool host_option_takes_value(std::string_view name);

/// The mode-list file that --modes hands the program as vtu.log: each
/// mode in hex and a comma, on one DOS line.
std::string mode_list_text(const std::vector<uint16_t>& modes);

}  // namespace host
