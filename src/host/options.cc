/*
 * Turns the leading words of a command line into a HostOptions record and holds the help text for
 * them. parse_host_options() walks the words from the front, splits each at its first "=" and
 * picks a branch by name; the small helpers above it check numbers, the clock form and fixed
 * choices. The first bad word ends the parse with a message in *error. Results collect in a local
 * record that is moved to the caller's at the end, so a failed parse leaves *out as it was.
 */
#include "host/options.h"

#include <charconv>
#include <string_view>

namespace host {

// A new option needs a line here and a branch in parse_host_options(): nothing ties the two
// together, and the ranges and defaults named here are plain text.
const char* const host_usage =
    "usage: vtu [HOST OPTIONS] [--] [PROGRAM ARGUMENTS...]\n"
    "\n"
    "Runs the Q5820 utility on the emulated PC of a machine directory. Host\n"
    "options come first; every other word is the program's own command line\n"
    "(\"vtu /?\" shows it).\n"
    "\n"
    "  --machine=DIR        the machine directory (default $VTU_MACHINE, else\n"
    "                       $XDG_STATE_HOME/vtu or ~/.local/state/vtu)\n"
    "  --keys=SCRIPT        type these keys (ESC ENTER UP DOWN LEFT RIGHT HOME END\n"
    "                       PGUP PGDN TAB SPACE BKSP F1-F12 KP0-KP9 or one character,\n"
    "                       separated by blanks); --keys=@FILE reads them from FILE\n"
    "  --display=MODE       auto (terminal when stdin and stdout are terminals),\n"
    "                       terminal, or none\n"
    "  --graphics=KIND      auto, kitty, sixel or symbols (terminal display)\n"
    "  --record=FILE        write the keys typed as a key script\n"
    "  --snapshots=DIR      save the screen as PNG (and text) at every wait\n"
    "  --trace=FILE         write every port access and service call to FILE\n"
    "  --clock=real|virtual[:START[:STEP_MS]]\n"
    "                       the clock the program reads (virtual: seconds start at\n"
    "                       START, each reading advances STEP_MS milliseconds)\n"
    "  --wait=SECONDS       wait up to SECONDS (default 5, 0: not at all) for a\n"
    "                       machine another run holds\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "  --                   what follows is the program's, even words with \"--\"\n";

namespace {

// Takes a whole decimal number within lo..hi, both ends included. A minus sign is read, but a plus
// sign or a blank is refused. On failure *v may already hold a number (999 for a limit of 59), so
// callers pass a field of a record they drop on failure.
bool parse_int(std::string_view s, int lo, int hi, int* v) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 10);
  // The end pointer must reach the end of the text: "5s" reads as 5 but stops at the "s", and is
  // refused.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v >= lo && *v <= hi;
}

// Reads "real", "virtual", "virtual:START" or "virtual:START:STEP_MS". Parts left out keep the
// values *out came with. "virtual:30:250" sets second 30 and a step of 250 ms.
bool parse_clock(std::string_view v, HostOptions* out, std::string* error) {
  if (v == "real") {
    out->clock = emu::ClockMode::real;
    return true;
  }
  std::string_view rest;
  if (v == "virtual") {
    rest = {};
  } else if (v.starts_with("virtual:")) {
    rest = v.substr(8);
  } else {
    *error = "--clock: expected real or virtual[:START[:STEP_MS]], found \"" + std::string(v) + "\"";
    return false;
  }
  out->clock = emu::ClockMode::virtual_;
  // Without this return the plain word would go on with an empty START, which parse_int() refuses,
  // as it does for "virtual:".
  if (v == "virtual") return true;
  size_t colon = rest.find(':');
  // With no second colon, find() gives npos and substr() takes the whole rest as START.
  std::string_view start = rest.substr(0, colon);
  if (!parse_int(start, 0, 59, &out->clock_start)) {
    *error = "--clock: START must be a second 0-59, found \"" + std::string(start) + "\"";
    return false;
  }
  if (colon != std::string_view::npos) {
    std::string_view step = rest.substr(colon + 1);
    if (!parse_int(step, 1, 3600000, &out->clock_step_ms)) {
      *error = "--clock: STEP_MS must be 1-3600000 milliseconds, found \"" + std::string(step) + "\"";
      return false;
    }
  }
  return true;
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> choices) {
  for (auto c : choices)
    if (v == c) return true;
  return false;
}

}  // namespace

// Fills *out and returns true, or returns false with *error set. A repeated option overwrites the
// earlier value, and --help does not stop the loop, so a bad option after it is still reported.
bool parse_host_options(const std::vector<std::string>& words, HostOptions* out, std::string* error) {
  HostOptions o;
  size_t i = 0;
  for (; i < words.size(); ++i) {
    std::string_view w = words[i];
    // The separator itself is skipped, so the program does not get it as an argument.
    if (w == "--") {
      ++i;
      break;
    }
    if (!w.starts_with("--")) break;
    size_t eq = w.find('=');
    // The name ends at the first "=", so "--trace=a=b" has the value "a=b".
    std::string_view name = w.substr(0, eq);
    bool has_value = eq != std::string_view::npos;
    std::string_view value = has_value ? w.substr(eq + 1) : std::string_view{};
    // Refuses both "--trace" and "--trace=": an empty value counts as missing.
    auto need_value = [&]() {
      if (has_value && !value.empty()) return true;
      *error = std::string(name) + " needs a value: " + std::string(name) + "=...";
      return false;
    };
    auto no_value = [&]() {
      if (!has_value) return true;
      *error = std::string(name) + " takes no value";
      return false;
    };
    if (name == "--help") {
      if (!no_value()) return false;
      o.help = true;
    } else if (name == "--version") {
      if (!no_value()) return false;
      o.version = true;
    } else if (name == "--machine") {
      if (!need_value()) return false;
      o.machine = value;
    } else if (name == "--keys") {
      // An empty script is allowed: the program finds no key at all.
      if (!has_value) return need_value();
      // Tells "--keys=" with an empty script apart from no --keys at all, since keys is empty in
      // both cases.
      o.keys_given = true;
      if (value.starts_with("@")) {
        if (value.size() == 1) {
          *error = "--keys=@ needs a file name";
          return false;
        }
        o.keys_file = value.substr(1);
      } else {
        o.keys = value;
        // A script typed out after an earlier --keys=@FILE replaces it, so the file name must go.
        o.keys_file.clear();
      }
    } else if (name == "--display") {
      if (!need_value()) return false;
      if (!one_of(value, {"auto", "terminal", "none"})) {
        *error = "--display: expected auto, terminal or none, found \"" + std::string(value) + "\"";
        return false;
      }
      o.display = value;
    } else if (name == "--graphics") {
      if (!need_value()) return false;
      if (!one_of(value, {"auto", "kitty", "sixel", "symbols"})) {
        *error = "--graphics: expected auto, kitty, sixel or symbols, found \"" + std::string(value) + "\"";
        return false;
      }
      o.graphics = value;
    } else if (name == "--record") {
      if (!need_value()) return false;
      o.record = value;
    } else if (name == "--snapshots") {
      if (!need_value()) return false;
      o.snapshots = value;
    } else if (name == "--trace") {
      if (!need_value()) return false;
      o.trace = value;
    } else if (name == "--wait") {
      if (!need_value()) return false;
      if (!parse_int(value, 0, 86400, &o.wait_seconds)) {
        *error = "--wait: expected 0-86400 seconds, found \"" + std::string(value) + "\"";
        return false;
      }
    } else if (name == "--clock") {
      if (!need_value() || !parse_clock(value, &o, error)) return false;
    } else {
      *error = "unknown host option \"" + std::string(name) + "\" (vtu --help lists them; put \"--\" "
               "before program words that start with \"--\")";
      return false;
    }
  }
  // Here i stands just past "--", on the first word that is not a host option, or at the end,
  // which gives an empty list.
  o.program_args.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  *out = std::move(o);
  return true;
}

}  // namespace host
