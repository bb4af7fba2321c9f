/*
 * Parses the host options that come before the program's own words. parse_host_options hands the
 * words to the shared long-option parser with the table kHostOptions, whose setters check each
 * value and store it in a HostOptions. What remains becomes program_args. The setters report
 * failure by returning false with a message, and the caller's struct is written only once
 * everything has passed. The lookup functions read the same table, so option names and their need
 * for a value are defined in one place.
 */
#include "host/cli/options.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "host/core/quote.h"

namespace host {

// Written by hand and not built from kHostOptions, so a new option or a changed limit, such as the
// 20 modes, has to be entered here as well.
const char* const kHostUsage =
    "usage: vtu [HOST OPTIONS] [--] [PROGRAM WORDS...]\n"
    "\n"
    "Runs the Q5820 utility on the emulated PC of a machine directory. Host\n"
    "options come first; the words after them are the program's own.\n"
    "\n"
    "Examples:\n"
    "  vtu                        the menus: choose a Monitor Type, test modes\n"
    "  vtu M5                     write Monitor Type 5 (VESA) and return\n"
    "  vtu --modes=12h,101h M5 log pause\n"
    "                             test modes 12h and 101h, each until a key\n"
    "  vtu --snapshots=shots M5 autotest 0\n"
    "                             test every mode; pictures and shots/index.html\n"
    "  vtu-pc advise              which Monitor Type suits the monitor\n"
    "\n"
    "The program's words (an option, then a keyword, then a delay):\n"
    "  Mn                   write Monitor Type n (1-6): 1 VGA, 2 8514, 3 Multi_Scan,\n"
    "                       4 Multifrequency, 5 VESA, 6 Extended VESA\n"
    "  M7,x1,x2,x3,x4       Monitor Type 7, Advanced, with a refresh for each\n"
    "                       resolution: x1 640x480 (0 60 Hz, 1 72 Hz), x2 800x600\n"
    "                       (0 56, 1 60, 2 72 Hz), x3 1024x768 (0 87 Hz interlaced,\n"
    "                       1 60, 2 72 Hz), x4 1280x1024 (0 85 Hz interlaced,\n"
    "                       1 60 Hz); M7 alone keeps the refresh the card holds\n"
    "  ModeXXX              set mode XXX (hex, as Mode12 or Mode101) and return\n"
    "  autotest             after the option: test every mode the type allows\n"
    "  chartest             after the option: test the character modes\n"
    "  log                  after the option: test the modes of vtu.log (or --modes)\n"
    "  delay                after the keyword: seconds a screen stays (default 5)\n"
    "  pause                after the keyword: every screen waits for a key\n"
    "  /?                   the program's own usage text\n"
    "  /na                  the menus without the AUTOEXEC.BAT question at the end\n"
    "\n"
    "Host options (a value after \"=\" or as the next word; any unambiguous\n"
    "beginning of a name will do):\n"
    "  --machine=DIR        the machine directory (default $VTU_MACHINE, else\n"
    "                       $XDG_STATE_HOME/vtu or ~/.local/state/vtu)\n"
    "  --modes=LIST         the modes the log keyword tests, in place of vtu.log:\n"
    "                       hex numbers separated by commas (12h,101h), up to 20\n"
    "  --keys=SCRIPT        type these keys (ESC ENTER UP DOWN LEFT RIGHT HOME END\n"
    "                       PGUP PGDN TAB SPACE BKSP F1-F12 KP0-KP9 or a character,\n"
    "                       separated by blanks); --keys=@FILE reads them from FILE\n"
    "  --display=MODE       auto (terminal when stdin is a terminal, else a\n"
    "                       window when there is a desktop), terminal, window,\n"
    "                       or none (default $VTU_DISPLAY, else auto)\n"
    "  --graphics=KIND      auto, kitty, sixel or symbols (terminal display)\n"
    "  --dos-output         the program's text with its DOS line ends (CR LF) also\n"
    "                       when standard output is not a terminal\n"
    "  --record=FILE        write the keys typed as a key script\n"
    "  --snapshots=DIR      save the screen as PNG (and text) at every wait, and\n"
    "                       the report page DIR/index.html\n"
    "  --trace=FILE         write every port access and service call to FILE\n"
    "  --capture=FILE       write what the monitor showed as an animated WebP\n"
    "  --clock=real|virtual[:START[:STEP_MS]]\n"
    "                       the clock the program reads (virtual: seconds start at\n"
    "                       START, each reading advances STEP_MS milliseconds)\n"
    "  --wait=SECONDS       wait up to SECONDS (default 5, 0: not at all) for a\n"
    "                       machine another run holds\n"
    "  --exact-timing       the window full screen, and the output under it on the\n"
    "                       card's own timing of each extended mode (X11, RandR)\n"
    "  --force-timing       with --exact-timing: also timings the output's monitor\n"
    "                       cannot take (they can damage an old monitor)\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version\n"
    "  --                   what follows is the program's, even words with \"--\"\n"
    "\n"
    "Exit statuses, the machine directory and the displays: man vtu.\n";

namespace {

// Accepts a whole decimal number from lo to hi, both included. *v is written before the range is
// checked, so after a false return it may hold a number outside the range and must not be used.
bool parse_int(std::string_view s, int lo, int hi, int* v) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 10);
  // The end pointer refuses trailing characters such as "5s", and ec refuses a number too large
  // for an int.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v >= lo && *v <= hi;
}

// Takes "real", "virtual", "virtual:START" or "virtual:START:STEP_MS". For "virtual:30:500" the
// rest is "30:500", the colon is at 2, and the two parts are 30 and 500.
bool parse_clock(std::string_view v, HostOptions* out, std::string* error) {
  if (v == "real") {
    out->clock = emu::ClockMode::kReal;
    return true;
  }
  std::string_view rest;
  if (v == "virtual") {
    rest = {};
  } else if (v.starts_with("virtual:")) {
    rest = v.substr(8);
  } else {
    *error = "expected real or virtual[:START[:STEP_MS]], found " + quoted_text(v);
    return false;
  }
  out->clock = emu::ClockMode::kVirtual;
  // Plain "virtual" leaves the start and the step as the struct holds them. It has to return here,
  // since the empty rest would fail as a START.
  if (v == "virtual") return true;
  size_t colon = rest.find(':');
  // Without a second colon the position is npos, and substr then takes the whole rest. "virtual:"
  // and "virtual::500" both give an empty START and are refused.
  std::string_view start = rest.substr(0, colon);
  if (!parse_int(start, 0, 59, &out->clock_start)) {
    *error = "START must be a second 0-59, found " + quoted_text(start);
    return false;
  }
  if (colon != std::string_view::npos) {
    std::string_view step = rest.substr(colon + 1);
    if (!parse_int(step, 1, 3600000, &out->clock_step_ms)) {
      *error = "STEP_MS must be 1-3600000 milliseconds, found " + quoted_text(step);
      return false;
    }
  }
  return true;
}

// The words --display accepts, with what each one stores. display_choices hands out the same
// table, so other users see the same list.
constexpr Choice<DisplayKind> kDisplayNames[] = {
    {"auto", DisplayKind::kAutomatic},
    {"terminal", DisplayKind::kTerminal},
    {"window", DisplayKind::kWindow},
    {"none", DisplayKind::kNone},
};
// Read in both directions: the --graphics setter goes from word to kind, and graphics_name goes
// from kind back to word.
constexpr Choice<GraphicsKind> kGraphicsNames[] = {
    {"auto", GraphicsKind::kAutomatic},
    {"kitty", GraphicsKind::kKitty},
    {"sixel", GraphicsKind::kSixel},
    {"symbols", GraphicsKind::kSymbols},
};

// A value that names something (a directory, a file): not empty.
bool store_name(std::string* field, std::string_view v, std::string* error) {
  // The message does not name the option, because several options share this function.
  if (v.empty()) {
    *error = "needs a value";
    return false;
  }
  *field = v;
  return true;
}

// "12h,101h": hex mode numbers, each with or without its "h", up to 20
// (the program's mode list holds 20).
bool store_modes(HostOptions& o, std::string_view v, std::string* error) {
  constexpr size_t kMostModes = 20;
  // A second --modes replaces the first list and does not add to it.
  o.modes.clear();
  size_t at = 0;
  // Each pass takes the word up to the next comma. In "12h,101h" the first comma is at 3, which
  // gives "12h"; the next pass starts at 4, finds no comma and takes the rest. A trailing comma
  // leads to one more pass with an empty word, which is refused.
  while (true) {
    const size_t comma = v.find(',', at);
    std::string_view word = v.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    std::string_view digits = word;
    // Removes one "h" only, so "12hh" fails the hex test, and a lone "h" fails because no digits
    // are left.
    if (digits.ends_with('h') || digits.ends_with('H')) digits.remove_suffix(1);
    unsigned value = 0;
    // Four digits at most keep the value within FFFFh, so the cast below loses nothing. The error
    // code need not be checked: four digits cannot overflow, and a word without a hex digit at its
    // start leaves the pointer at the beginning, which is not the end.
    const bool hex =
        !digits.empty() && digits.size() <= 4 &&
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr == digits.data() + digits.size();
    if (!hex) {
      *error = "expected hex mode numbers separated by commas, such as 12h,101h; found " + quoted_text(word);
      return false;
    }
    // Tested before the mode is added, so the twentieth is accepted and the twenty-first is
    // refused.
    if (o.modes.size() == kMostModes) {
      *error = "at most " + std::to_string(kMostModes) + " modes (the program's list holds " +
               std::to_string(kMostModes) + ")";
      return false;
    }
    o.modes.push_back(static_cast<uint16_t>(value));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // Set only when the whole list has been read, which tells a given list from the default.
  o.modes_given = true;
  return true;
}

bool store_keys(HostOptions& o, std::string_view v, std::string* error) {
  // An empty script is allowed: the program finds no key at all.
  o.keys_given = true;
  // A leading "@" makes the rest a file name. The file is only noted here, not opened, so a
  // missing one is not noticed at this point.
  if (v.starts_with("@")) {
    if (v.size() == 1) {
      *error = "@ needs a file name";
      return false;
    }
    o.keys_file = v.substr(1);
  } else {
    o.keys = v;
    // A script given directly replaces a file named by an earlier --keys.
    o.keys_file.clear();
  }
  return true;
}

using Option = LongOption<HostOptions>;
// Each entry holds the long name, whether it takes a value, the short letter (0 for none) and the
// setter. Setters without a value return the result of the assignment, which is true and so also
// reports success. The name lookup below uses positions in this table as indexes.
const Option kHostOptions[] = {
    {"machine", true, 0,
     [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.machine, v, e); }},
    {"modes", true, 0, store_modes},
    {"keys", true, 0, store_keys},
    {"display", true, 0,
     [](HostOptions& o, std::string_view v, std::string* e) { return choose(display_choices(), v, &o.display, e); }},
    {"graphics", true, 0,
     [](HostOptions& o, std::string_view v, std::string* e) { return choose(graphics_choices(), v, &o.graphics, e); }},
    {"dos-output", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.dos_output = true; }},
    {"record", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.record, v, e); }},
    {"snapshots", true, 0,
     [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.snapshots, v, e); }},
    {"trace", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.trace, v, e); }},
    {"capture", true, 0,
     [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.capture, v, e); }},
    {"clock", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return parse_clock(v, &o, e); }},
    {"wait", true, 0,
     [](HostOptions& o, std::string_view v, std::string* e) {
       // When the number is refused, the comma expression stores the message and then yields false
       // as the setter's result.
       return parse_int(v, 0, 86400, &o.wait_seconds) ||
              (*e = "expected 0-86400 seconds, found " + quoted_text(v), false);
     }},
    {"exact-timing", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.exact_timing = true; }},
    {"force-timing", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.force_timing = true; }},
    {"help", false, 'h', [](HostOptions& o, std::string_view, std::string*) { return o.help = true; }},
    {"version", false, 'V', [](HostOptions& o, std::string_view, std::string*) { return o.version = true; }},
};

}  // namespace

// The span points into a constant table that lasts as long as the program, so callers may keep it.
std::span<const Choice<DisplayKind>> display_choices() { return kDisplayNames; }
std::span<const Choice<GraphicsKind>> graphics_choices() { return kGraphicsNames; }

// A kind that is not in the table comes back as "auto", so the result is never null.
const char* graphics_name(GraphicsKind kind) {
  for (const auto& c : kGraphicsNames)
    if (c.value == kind) return c.name;
  return "auto";
}

// The full names in table order, without the leading dashes.
std::vector<std::string> host_option_names() {
  std::vector<std::string> names;
  for (const Option& o : kHostOptions) names.emplace_back(o.name);
  return names;
}

std::vector<std::string> host_option_words() { return option_words<HostOptions>(kHostOptions); }

// Gives the full name of the option a word stands for, or an empty string when the word is not a
// long option or the lookup finds no single match. A bare "--" is the separator, not an option.
std::string host_option_named(std::string_view word) {
  if (!word.starts_with("--") || word == "--") return {};
  // Keeps what lies between the dashes and any "=". For "--wait=5" the "=" is at 6, so four
  // characters are taken: "wait".
  std::string_view name =
      word.substr(2, word.find('=') == std::string_view::npos ? std::string_view::npos : word.find('=') - 2);
  // Filled in table order, so the index found in this list is also the index into kHostOptions.
  std::vector<const char*> names;
  for (const Option& o : kHostOptions) names.push_back(o.name);
  // The lookup wants somewhere to put its message. It is dropped here, since the empty result is
  // answer enough.
  std::string ignored;
  const int k = find_long_option(names, name, &ignored);
  return k < 0 ? std::string() : kHostOptions[k].name;
}

// Compares full names only, so a shortened option must go through host_option_named first. An
// empty or unknown name gives false.
bool host_option_takes_value(std::string_view name) {
  for (const Option& o : kHostOptions)
    if (name == o.name) return o.takes_value;
  return false;
}

// Writes the modes in hex without an "h", each followed by a comma, and ends the line the DOS way:
// 12h and 101h give "12,101," and CR LF. An empty list gives only the line end.
std::string mode_list_text(const std::vector<uint16_t>& modes) {
  std::string text;
  for (uint16_t m : modes) {
    // Room enough for the longest number: four hex digits, the comma and the closing null make
    // six.
    char number[8];
    std::snprintf(number, sizeof number, "%X,", m);
    text += number;
  }
  return text + "\r\n";
}

bool parse_host_options(const std::vector<std::string>& words, HostOptions* out, std::string* error) {
  // Everything is collected in a local copy, so a failure at any point leaves *out untouched.
  HostOptions o;
  size_t i = 0;
  // Advances i past the host options. On success it is the index of the first program word, and
  // both steps below depend on it.
  if (!parse_long_options<HostOptions>(kHostOptions, words, &i, o, error)) {
    // The hint is added only for an unknown option. Other messages, such as one for a bad value,
    // stay as they are.
    if (error->starts_with("unrecognized"))
      *error += " (vtu --help lists them; put \"--\" before program words that start with \"--\")";
    return false;
  }
  // "--machine DIR": the directory is the next word, which may have been meant
  // for the program ("vtu --machine M5").
  for (size_t k = 0; k < i && words[k] != "--"; ++k) {
    const std::string name = host_option_named(words[k]);
    const bool separate = words[k].find('=') == std::string::npos && host_option_takes_value(name);
    // The last --machine decides: "--machine M5" sets the flag, and a later "--machine=DIR" clears
    // it.
    if (name == "machine") o.machine_next_word = separate;
    // Steps over the value, so that a directory whose name looks like an option is not read as
    // one.
    if (separate) ++k;  // the value
  }
  // Checked after all words have been read, so the two options may come in either order.
  if (o.force_timing && !o.exact_timing) {
    *error = "--force-timing goes with --exact-timing";
    return false;
  }
  // The remaining words are passed on unchanged and in order; with none left, the list is empty.
  o.program_args.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  *out = std::move(o);
  return true;
}

}  // namespace host
