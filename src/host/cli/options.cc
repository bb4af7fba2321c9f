#include "host/cli/options.h"

#include <charconv>
#include <string_view>

#include "host/core/quote.h"

namespace host {

const char* const kHostUsage =
    "usage: vtu [HOST OPTIONS] [--] [PROGRAM ARGUMENTS...]\n"
    "\n"
    "Runs the Q5820 utility on the emulated PC of a machine directory. Host\n"
    "options come first; every other word is the program's own command line\n"
    "(\"vtu /?\" shows it). A value follows its option after \"=\" or as the next\n"
    "word, and any unambiguous beginning of an option's name will do.\n"
    "\n"
    "  --machine=DIR        the machine directory (default $VTU_MACHINE, else\n"
    "                       $XDG_STATE_HOME/vtu or ~/.local/state/vtu)\n"
    "  --keys=SCRIPT        type these keys (ESC ENTER UP DOWN LEFT RIGHT HOME END\n"
    "                       PGUP PGDN TAB SPACE BKSP F1-F12 KP0-KP9 or one character,\n"
    "                       separated by blanks); --keys=@FILE reads them from FILE\n"
    "  --display=MODE       auto (terminal when stdin is a terminal, else a\n"
    "                       window when there is a desktop), terminal, window,\n"
    "                       or none (default $VTU_DISPLAY, else auto)\n"
    "  --graphics=KIND      auto, kitty, sixel or symbols (terminal display)\n"
    "  --dos-output         the program's text with its DOS line ends (CR LF) also\n"
    "                       when standard output is not a terminal\n"
    "  --record=FILE        write the keys typed as a key script\n"
    "  --snapshots=DIR      save the screen as PNG (and text) at every wait\n"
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
    "  --help               this text\n"
    "  --version            the version\n"
    "  --                   what follows is the program's, even words with \"--\"\n";

namespace {

bool parse_int(std::string_view s, int lo, int hi, int* v) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v >= lo && *v <= hi;
}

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
  if (v == "virtual") return true;
  size_t colon = rest.find(':');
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

constexpr Choice<DisplayKind> kDisplayNames[] = {
    {"auto", DisplayKind::kAutomatic},
    {"terminal", DisplayKind::kTerminal},
    {"window", DisplayKind::kWindow},
    {"none", DisplayKind::kNone},
};
constexpr Choice<GraphicsKind> kGraphicsNames[] = {
    {"auto", GraphicsKind::kAutomatic},
    {"kitty", GraphicsKind::kKitty},
    {"sixel", GraphicsKind::kSixel},
    {"symbols", GraphicsKind::kSymbols},
};

// A value that names something (a directory, a file): not empty.
bool store_name(std::string* field, std::string_view v, std::string* error) {
  if (v.empty()) {
    *error = "needs a value";
    return false;
  }
  *field = v;
  return true;
}

bool store_keys(HostOptions& o, std::string_view v, std::string* error) {
  // An empty script is allowed: the program finds no key at all.
  o.keys_given = true;
  if (v.starts_with("@")) {
    if (v.size() == 1) {
      *error = "@ needs a file name";
      return false;
    }
    o.keys_file = v.substr(1);
  } else {
    o.keys = v;
    o.keys_file.clear();
  }
  return true;
}

using Option = LongOption<HostOptions>;
const Option kHostOptions[] = {
    {"machine", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.machine, v, e); }},
    {"keys", true, 0, store_keys},
    {"display", true, 0, [](HostOptions& o, std::string_view v, std::string* e) {
       return choose(display_choices(), v, &o.display, e);
     }},
    {"graphics", true, 0, [](HostOptions& o, std::string_view v, std::string* e) {
       return choose(graphics_choices(), v, &o.graphics, e);
     }},
    {"dos-output", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.dos_output = true; }},
    {"record", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.record, v, e); }},
    {"snapshots", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.snapshots, v, e); }},
    {"trace", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.trace, v, e); }},
    {"capture", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return store_name(&o.capture, v, e); }},
    {"clock", true, 0, [](HostOptions& o, std::string_view v, std::string* e) { return parse_clock(v, &o, e); }},
    {"wait", true, 0, [](HostOptions& o, std::string_view v, std::string* e) {
       return parse_int(v, 0, 86400, &o.wait_seconds) || (*e = "expected 0-86400 seconds, found " + quoted_text(v), false);
     }},
    {"exact-timing", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.exact_timing = true; }},
    {"force-timing", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.force_timing = true; }},
    {"help", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.help = true; }},
    {"version", false, 0, [](HostOptions& o, std::string_view, std::string*) { return o.version = true; }},
};

}  // namespace

std::span<const Choice<DisplayKind>> display_choices() { return kDisplayNames; }
std::span<const Choice<GraphicsKind>> graphics_choices() { return kGraphicsNames; }

const char* graphics_name(GraphicsKind kind) {
  for (const auto& c : kGraphicsNames)
    if (c.value == kind) return c.name;
  return "auto";
}

bool parse_host_options(const std::vector<std::string>& words, HostOptions* out, std::string* error) {
  HostOptions o;
  size_t i = 0;
  if (!parse_long_options<HostOptions>(kHostOptions, words, &i, o, error)) {
    if (error->starts_with("unrecognized"))
      *error += " (vtu --help lists them; put \"--\" before program words that start with \"--\")";
    return false;
  }
  if (o.force_timing && !o.exact_timing) {
    *error = "--force-timing goes with --exact-timing";
    return false;
  }
  o.program_args.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  *out = std::move(o);
  return true;
}

}  // namespace host
