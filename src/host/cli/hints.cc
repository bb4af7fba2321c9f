#include "host/cli/hints.h"

#include <sysexits.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "harness/program_view.h"
#include "host/cli/options.h"
#include "host/core/quote.h"
#include "host/outputs/report.h"

namespace host {

namespace {

// A delay word that is a plain number the program takes as written:
// blanks, a sign, digits and nothing else, within 16 bits.
bool plain_number(std::string_view w) {
  size_t i = 0;
  while (i < w.size() && (w[i] == ' ' || (w[i] >= '\t' && w[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
  const size_t digits = i;
  uint32_t v = 0;
  for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i)
    if ((v = v * 10 + static_cast<uint32_t>(w[i] - '0')) > 32768) return false;
  return i > digits && i == w.size() && (negative || v <= 32767);
}

std::string hex2(uint8_t v) { return base::hex(v, 2) + "h"; }

// A word of the program's that names a host option: "--display=none", "-h".
bool is_host_option_word(const std::string& w) { return !host_option_named(w).empty() || w == "-h" || w == "-V"; }

// "-machine=x" for "--machine=x": one dash before a host option's whole name.
bool is_one_dash_host_option(const std::string& w) {
  if (w.size() < 3 || w[0] != '-' || w[1] == '-' || harness::is_program_word(w)) return false;
  const std::string name = w.substr(1, w.find('=') == std::string::npos ? std::string::npos : w.find('=') - 1);
  for (const std::string& n : host_option_names())
    if (n == name) return true;
  return false;
}

// The words before the program's, without a closing "--".
std::vector<std::string> host_part(const RunSeen& seen) {
  std::vector<std::string> words = seen.host_words;
  if (!words.empty() && words.back() == "--") words.pop_back();
  return words;
}

// The command line with the host options that came among the program's
// words moved before them (with the value word of "--opt VALUE").
std::string with_host_options_first(const RunSeen& seen) {
  std::vector<std::string> host = host_part(seen), program;
  for (size_t i = 0; i < seen.args.size(); ++i) {
    const std::string& w = seen.args[i];
    if (i == 0 || !is_host_option_word(w)) {
      program.push_back(w);
      continue;
    }
    host.push_back(w);
    const std::string name = host_option_named(w);
    if (w.find('=') == std::string::npos && host_option_takes_value(name) && i + 1 < seen.args.size())
      host.push_back(seen.args[++i]);
  }
  std::vector<std::string> all{"vtu"};
  all.insert(all.end(), host.begin(), host.end());
  all.insert(all.end(), program.begin(), program.end());
  return command_line_text(all);
}

// The note of a parameter error that changed the Monitor Type registers:
// what it set, what was there, and how to put that back.
std::string parameter_error_note(const RunSeen& s) {
  const bool type_changed = (s.gc12_before ^ s.gc12_after) & 0xF0;
  const bool refresh_changed = s.gc13_before != s.gc13_after;
  std::string set, was;
  if (type_changed) {
    set = "Monitor Type " + monitor_type_in_words(s.gc12_after);
    was = monitor_type_in_words(s.gc12_before);
  }
  if (refresh_changed) {
    set += std::string(type_changed ? " and " : "") + "GC 13h " + hex2(s.gc13_after);
    was += std::string(type_changed ? " and GC 13h " : "") + hex2(s.gc13_before);
  }
  if (!type_changed && !refresh_changed) {
    set = "GC 12h " + hex2(s.gc12_after);
    was = hex2(s.gc12_before);
  }
  return "the parameter error set " + set + "; it was " + was + ": " +
         restoring_command(s, s.gc12_before, s.gc13_before) + " restores it";
}

// A first word that was meant as a Monitor Type: "M12", "m0", "M8".
bool looks_like_a_type(const std::string& w) {
  if (w.size() < 2 || base::ascii_lower(w[0]) != 'm') return false;
  for (size_t i = 1; i < w.size(); ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

bool looks_like_help(const std::string& w) {
  for (const char* h : {"help", "h", "?", "-help", "/h", "--h", "-?"})
    if (base::equal_ignoring_case(w, h)) return true;
  return false;
}

std::vector<std::string> program_word_hints(const RunSeen& seen);

}  // namespace

std::string monitor_type_in_words(uint8_t gc12) {
  const int type = gc12 >> 4;
  return std::to_string(type) + " (" + monitor_type_name(type) + ")";
}

std::string restoring_command(const RunSeen& seen, uint8_t gc12, uint8_t gc13) {
  const std::string word = harness::restoring_word(gc12, gc13);
  if (!word.empty()) return seen.vtu_prefix + " " + word;
  return seen.vtu_pc_prefix + " set gc.12=" + base::hex(gc12, 2) + " gc.13=" + base::hex(gc13, 2);
}

std::vector<std::string> command_line_hints(const RunSeen& seen) {
  std::vector<std::string> hints = program_word_hints(seen);
  // --modes unused, when nothing told already is the reason.
  const bool told = seen.args.size() >= 4 || std::any_of(hints.begin(), hints.end(), [](const std::string& h) {
                      return h.starts_with("host options go before") || h.starts_with("did you mean");
                    });
  if (seen.modes_given && seen.run.test != harness::TestKind::kLog && seen.status < EX__BASE && !told) {
    std::vector<std::string> fixed{"vtu"};
    for (const std::string& w : host_part(seen)) fixed.push_back(w);
    fixed.push_back(seen.args.empty() ? "M5" : seen.args[0]);
    fixed.push_back("log");
    hints.push_back("--modes was not used: the log keyword tests its modes (" + command_line_text(fixed) + ")");
  }
  return hints;
}

namespace {

std::vector<std::string> program_word_hints(const RunSeen& seen) {
  std::vector<std::string> hints;
  const std::vector<std::string>& args = seen.args;
  const int status = seen.status;
  const harness::ProgramRun& run = seen.run;
  const size_t n = args.size();
  // Without the controller the program reads no more than its help word; a
  // host failure (64 and up) may have come before the program ran at all.
  if (status == harness::kExitNoController || status >= EX__BASE) return hints;
  const bool parameter_error = status == harness::kExitParameterError;
  // What the program started from: a machine without a type has Monitor
  // Type 3 written at start-up by any run, before the words are read.
  RunSeen from = seen;
  from.gc12_before = harness::gc12_as_started(seen.gc12_before);
  const bool changed = ((from.gc12_before ^ seen.gc12_after) & 0xF0) || seen.gc13_before != seen.gc13_after;
  if (parameter_error && changed) hints.push_back(parameter_error_note(from));

  // What the user most likely meant.
  bool one_dash = false;  // the words after it are out of place too: told once fixed
  for (const std::string& w : args)
    if (is_one_dash_host_option(w)) {
      hints.push_back("did you mean " + quoted_text("-" + w) + "?");
      one_dash = true;
    }
  const bool after_dashes = !seen.host_words.empty() && seen.host_words.back() == "--";
  bool host_option_among = false;
  for (size_t i = 1; i < n && !after_dashes; ++i) host_option_among = host_option_among || is_host_option_word(args[i]);
  if (host_option_among)
    hints.push_back("host options go before the program's words: " + quoted_text(with_host_options_first(seen)));
  if (n >= 4 && parameter_error) {
    hints.push_back("the program takes at most three words (" + std::to_string(n) +
                    " given), so nothing was written; \"vtu /?\" lists the words");
    return hints;
  }
  if (n == 0 || (n == 1 && base::equal_ignoring_case(args[0], "/na"))) return hints;
  // An option the program does not know writes Monitor Type 3 (an M7 list
  // out of range keeps Monitor Type 7 and says so after the type's line).
  if (parameter_error && run.monitor_type == 3 && !changed)
    hints.push_back(
        "the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; "
        "\"vtu /?\" lists the words");
  if (parameter_error && looks_like_help(args[0]))
    hints.push_back("did you mean \"vtu --help\" (this command's help) or \"vtu /?\" (the program's words)?");
  else if (parameter_error && looks_like_a_type(args[0]))
    hints.push_back("the Monitor Types are M1 to M7 (M7,x1,x2,x3,x4 for Advanced with its refresh choices)");
  else if (parameter_error && run.monitor_type == 7)
    hints.push_back(
        "the Advanced list is M7,x1,x2,x3,x4 with x1 0-1, x2 0-2, x3 0-2 and x4 0-1, "
        "as M7,1,2,2,1; so GC 13h was kept");
  if (one_dash) return hints;
  if (n >= 2 && run.test == harness::TestKind::kNone) {
    if (after_dashes || !is_host_option_word(args[1])) {
      std::string words = quoted_text(args[1]);
      if (n == 3) words += " and " + quoted_text(args[2]);
      hints.push_back(words + (n == 3 ? " were" : " was") +
                      " ignored (the second word is autotest, chartest or log), so no test ran");
    }
  } else if (n == 3 && !run.pause && !plain_number(args[2]) && (after_dashes || !is_host_option_word(args[2]))) {
    hints.push_back("the delay " + quoted_text(args[2]) + " was taken as " + std::to_string(run.delay) +
                    ": it is a number of seconds or pause");
  }
  return hints;
}

}  // namespace

}  // namespace host
