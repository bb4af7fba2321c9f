/*
 * Works out which Monitor Type option suits the monitor on a machine's cable and words the answer
 * as text, a table or JSON. advise_on_copy saves the machine to a temporary folder and loads it
 * back as a scratch machine, on which advise runs the program once per choice and has the offered
 * modes timed and judged. The recommendation and the modes no choice shows are derived from those
 * lists, and the printing functions only read the finished Advice. Choices are referred to by
 * index into one list, types 1 to 6 and then Advanced, so that order must stay.
 */
#include "host/cli/advise.h"

#include <cstdio>

#include "emu/keyboard.h"
#include "emu/monitor.h"
#include "emu/ports.h"
#include "emu/q5820.h"
#include "harness/program_view.h"
#include "harness/runner.h"
#include "host/core/json_text.h"
#include "host/core/monitor_text.h"
#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "host/outputs/png.h"

namespace host {

namespace {

// Indexed by Monitor Type, which starts at 1; the empty entry fills slot 0.
const char* const kTypeNames[] = {"",     "VGA",           "8514",    "Multi_Scan", "Multifrequency",
                                  "VESA", "Extended VESA", "Advanced"};
// The row is the Advanced field x1 to x4, the column the value given for it. A null marks a value
// the field does not have; it must never reach choice_words, which would build a std::string from
// a null pointer.
const char* const kFieldNames[4][3] = {
    {"640x480 60 Hz", "640x480 72 Hz", nullptr},
    {"800x600 56 Hz", "800x600 60 Hz", "800x600 72 Hz"},
    {"1024x768 87 Hz interlaced", "1024x768 60 Hz", "1024x768 72 Hz"},
    {"1280x1024 85 Hz interlaced", "1280x1024 60 Hz", nullptr},
};
// The number of values of each field, equal to the names that are not null in its row above. They
// give 2 * 3 * 3 * 2 = 36 Advanced combinations; a name added above needs its count raised here.
constexpr int kFieldValues[4] = {2, 3, 3, 2};

// Type 1 gives "1 VGA". Type 7 with x = 0,1,2,1 gives "7 Advanced: 640x480 60 Hz, 800x600 60 Hz,
// 1024x768 72 Hz, 1280x1024 60 Hz".
std::string choice_words(const AdvisedChoice& c) {
  std::string s = std::to_string(c.type) + " " + kTypeNames[c.type];
  if (c.type == 7) {
    s += ":";
    for (int f = 0; f < 4; ++f) s += std::string(f ? "," : "") + " " + kFieldNames[f][c.x[f]];
  }
  return s;
}

// "Out of range  H 57.9 kHz  V 72 Hz", and for a monitor known by its EDID
// the limit it misses: "(H 57.9 kHz above 54 kHz)".
std::string refused_text(const emu::Monitor& monitor, const emu::MonitorTiming& t) {
  const std::string why = refusal_reason(monitor, t);
  return emu::out_of_range_notice(t) + (why.empty() ? "" : " (" + why + ")");
}

std::string mode_json(const AdvisedMode& m) {
  // snprintf cuts the text at 319 characters, and a cut object is no longer valid JSON, so the
  // buffer has to grow with any field added. json_string supplies its own quotes, which is why
  // resolution and colours have none in the format.
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "{\"mode\":\"%s\",\"resolution\":%s,\"colours\":%s,\"pixel_clock_mhz\":%.3f,"
                "\"horizontal_khz\":%.3f,\"vertical_hz\":%.3f,\"interlaced\":%s,\"in_range\":%s}",
                mode_name(m.mode).c_str(), json_string(m.resolution).c_str(), json_string(m.colours).c_str(),
                m.timing.pixel_clock_mhz, m.timing.horizontal_khz, m.timing.vertical_hz,
                m.timing.interlaced ? "true" : "false", m.in_range ? "true" : "false");
  return buf;
}

// The offered extended modes of the Monitor Type the program left set, each
// set and timed as the mode test does, and judged by the machine's monitor.
void measure_offered_modes(emu::Machine& m, AdvisedChoice* choice) {
  const emu::Monitor monitor = m.straps().monitor_on_cable();
  for (harness::OfferedMode& offered : harness::measure_offered_modes(m)) {
    AdvisedMode mode;
    mode.mode = offered.mode;
    mode.colours = std::move(offered.colours);
    mode.resolution = std::move(offered.resolution);
    mode.timing = offered.timing;
    // The timing measured decides, not the rate that the refresh setting is named for.
    mode.in_range = monitor.syncs_to(mode.timing);
    choice->modes.push_back(std::move(mode));
  }
}

}  // namespace

// Also true for an empty list, so a caller that needs at least one mode has to test for that
// itself, as recommended_choice does.
bool AdvisedChoice::all_in_range() const {
  for (const AdvisedMode& m : modes)
    if (!m.in_range) return false;
  return true;
}

// Modes at 60 Hz and at 87 Hz interlaced score 60 + 43.5 = 103.5. The sum grows with each mode, so
// it is meaningful only between lists of equal length; both places that compare scores compare the
// mode counts first.
double AdvisedChoice::refresh_score() const {
  double sum = 0;
  for (const AdvisedMode& m : modes) sum += m.timing.interlaced ? m.timing.vertical_hz / 2 : m.timing.vertical_hz;
  return sum;
}

namespace {

// Every choice a user can make: the six types, then Advanced with every
// refresh setting, in the order the advice lists them.
std::vector<AdvisedChoice> every_choice() {
  std::vector<AdvisedChoice> choices;
  for (int type = 1; type <= 6; ++type) {
    AdvisedChoice c;
    c.type = type;
    c.option = "M" + std::to_string(type);
    choices.push_back(c);
  }
  // x4 varies fastest: M7,0,0,0,0 comes first, at index 6, then M7,0,0,0,1, then M7,0,0,1,0, up to
  // M7,1,2,2,1 at index 41.
  for (int x1 = 0; x1 < kFieldValues[0]; ++x1)
    for (int x2 = 0; x2 < kFieldValues[1]; ++x2)
      for (int x3 = 0; x3 < kFieldValues[2]; ++x3)
        for (int x4 = 0; x4 < kFieldValues[3]; ++x4) {
          AdvisedChoice c;
          c.type = 7;
          c.x[0] = x1, c.x[1] = x2, c.x[2] = x3, c.x[3] = x4;
          c.option = "M7," + std::to_string(x1) + "," + std::to_string(x2) + "," + std::to_string(x3) + "," +
                     std::to_string(x4);
          choices.push_back(c);
        }
  return choices;
}

// The choice whose offered modes all sync, with the most modes and then
// the highest rates; the first of equals (types before Advanced). -1 none.
int recommended_choice(const std::vector<AdvisedChoice>& choices) {
  int recommended = -1;
  for (size_t i = 0; i < choices.size(); ++i) {
    const AdvisedChoice& c = choices[i];
    // An empty list passes all_in_range, so it is ruled out separately; otherwise a choice whose
    // run failed could be recommended.
    if (c.modes.empty() || !c.all_in_range()) continue;
    if (recommended < 0) {
      recommended = static_cast<int>(i);
      continue;
    }
    const AdvisedChoice& best = choices[static_cast<size_t>(recommended)];
    // A longer list wins whatever its rates. Between equal lengths the margin of 1e-9 keeps
    // rounding in the sums from passing for a higher rate, which would let a later choice displace
    // an earlier one with the same rates.
    if (c.modes.size() > best.modes.size() ||
        (c.modes.size() == best.modes.size() && c.refresh_score() > best.refresh_score() + 1e-9))
      recommended = static_cast<int>(i);
  }
  return recommended;
}

// Modes some choice offers that no choice shows, in the order first offered.
std::vector<AdvisedMode> never_shown(const std::vector<AdvisedChoice>& choices) {
  std::vector<AdvisedMode> never;
  // Mode numbers already dealt with, so a mode that many choices offer is judged and reported
  // once.
  std::vector<uint16_t> seen;
  for (const AdvisedChoice& c : choices)
    for (const AdvisedMode& m : c.modes) {
      bool known = false;
      for (uint16_t s : seen) known = known || s == m.mode;
      if (known) continue;
      seen.push_back(m.mode);
      // The same mode can be in range under one choice and out under another, since each choice
      // brings its own timing. All choices are therefore searched, the earlier ones included.
      bool shown = false;
      for (const AdvisedChoice& d : choices)
        for (const AdvisedMode& n : d.modes) shown = shown || (n.mode == m.mode && n.in_range);
      if (!shown) never.push_back(m);
    }
  return never;
}

}  // namespace

Advice advise(emu::Machine& scratch) {
  Advice advice;
  advice.monitor = scratch.straps().monitor_on_cable();
  std::vector<AdvisedChoice> choices = every_choice();
  // The runs matter for the state they leave, so no output or wait hook stays attached to the
  // scratch machine.
  scratch.on_stdout = nullptr;
  scratch.on_wait = nullptr;
  for (AdvisedChoice& c : choices) {
    // The program itself sets the type and GC 13h, as the user's command
    // line would; then its mode list and timing loader do the rest.
    scratch.keyboard().clear();
    // With the keyboard empty, a run that stops to ask for a key returns kExitKeysExhausted. That
    // is nonzero, so the choice counts as offering nothing instead of holding up the loop.
    const int status = harness::run_program(scratch, {c.option});
    // Callers should look at this flag before printing: recommended is then likely to be -1, which
    // advice_text words as modes the monitor cannot show.
    if (status == harness::kExitNoController) advice.controller_absent = true;
    if (status != 0) continue;  // nothing offered
    // Read before measuring, which sets modes on the same machine; the value wanted is the one the
    // program left.
    c.gc13 = scratch.vga().reg(emu::Q5820::Block::kGc, emu::gc::kRefresh);
    measure_offered_modes(scratch, &c);
  }
  // The local list must not be read after this move. The next two lines work on advice.choices,
  // the list that the recommended index refers to.
  advice.choices = std::move(choices);
  advice.recommended = recommended_choice(advice.choices);
  advice.never = never_shown(advice.choices);
  return advice;
}

// *advice is assigned only once the copy has been loaded; on false it keeps its former value.
bool advise_on_copy(emu::Machine& machine, Advice* advice, std::string* error) {
  return on_scratch_copy(
      machine, [advice](emu::Machine& scratch) { *advice = advise(scratch); }, error);
}

bool on_scratch_copy(emu::Machine& machine, const std::function<void(emu::Machine&)>& use, std::string* error) {
  std::string templ = (std::filesystem::temp_directory_path() / "vtu-advise-XXXXXX").string();
  // mkdtemp writes the real folder name over the X's in templ, so dir can be built from it only
  // afterwards.
  if (!mkdtemp(templ.data())) {
    *error = "cannot make a folder for the scratch machine";
    return false;
  }
  const MachineDir dir{templ};
  // Declared before scratch and so destroyed after it: the machine is gone before its folder is
  // deleted. It covers the failure return below as well, and the error_code overload keeps
  // remove_all from reporting failure by an exception inside a destructor.
  struct Remove {
    std::filesystem::path p;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  } remove{dir.root};
  emu::MachineConfig config;
  config.clock = emu::ClockMode::kVirtual;
  config.current_dir = dir.root;
  bool fresh = false;
  std::unique_ptr<emu::Machine> scratch;
  // Each step needs the one before it: the folder is laid out, the state and video memory are
  // written into it, and the copy is loaded from there. The || stops at the first that fails.
  if (!prepare_machine_dir(dir, error) ||
      !write_machine_files(dir, capture_machine_state(machine), machine.vga().vram(), error) ||
      !(scratch = load_machine(dir, config, &fresh, error)))
    return false;
  // The copy and its folder end with this function, so use has to take out what it wants to keep
  // and hold no reference into the machine.
  use(*scratch);
  return true;
}

namespace {

// A choice ranks above another when it shows more of its modes, then when
// all are in range it offers more, then by the higher rates.
bool shows_more(const AdvisedChoice& a, const AdvisedChoice& b) {
  auto shown = [](const AdvisedChoice& c) {
    size_t n = 0;
    for (const AdvisedMode& m : c.modes) n += m.in_range;
    return n;
  };
  // A list wholly in range comes first even when the other shows more modes: 13 of 13 beats 14 of
  // 15. The count of modes shown decides only when both lists are complete or both are not.
  if (a.all_in_range() != b.all_in_range()) return a.all_in_range();
  if (shown(a) != shown(b)) return shown(a) > shown(b);
  // With equally many shown, the longer list wins, so 12 of 15 ranks above 12 of 13. The score
  // after it sums all offered modes, those out of range included.
  if (a.modes.size() != b.modes.size()) return a.modes.size() > b.modes.size();
  return a.refresh_score() > b.refresh_score() + 1e-9;
}

std::string summary_line(const Advice& advice, const TypeSummary& s) {
  const AdvisedChoice& c = advice.choices[static_cast<size_t>(s.choice)];
  std::string line = c.option + ": ";
  if (s.modes == 0) {
    line += "no extended mode offered";
  } else {
    line += std::to_string(s.modes) + (s.modes == 1 ? " mode, " : " modes, ");
    // The fewer of the two kinds are named, so the line stays short.
    constexpr size_t kNamed = 5;
    // Names of out-of-range modes are tried first: 8 modes with 4 in range name the 4 that fail.
    // With 4 in range and 9 out, only the first group is within kNamed and is named in brackets.
    // With 6 and 6, neither is, and just the counts are printed.
    const int out_count = static_cast<int>(s.out_of_range.size());
    if (out_count == 0) {
      line += s.modes == 1 ? "in range" : "all in range";
    } else if (s.in_range == 0) {
      line += "none in range";
    } else if (s.out_of_range.size() <= kNamed) {
      line += std::to_string(s.in_range) + " in range,";
      for (uint16_t m : s.out_of_range) line += " " + mode_name(m);
      line += " out of range";
    } else if (static_cast<size_t>(s.in_range) <= kNamed) {
      line += std::to_string(s.in_range) + " in range (";
      bool first = true;
      for (const AdvisedMode& m : c.modes)
        if (m.in_range) line += (first ? "" : " ") + mode_name(m.mode), first = false;
      line += "), " + std::to_string(out_count) + " out of range";
    } else {
      line += std::to_string(s.in_range) + " in range, " + std::to_string(out_count) + " out of range";
    }
  }
  // Types 1 to 6 take six entries of the list, which leaves 42 - 6 = 36.
  if (c.type == 7) line += " (best of " + std::to_string(advice.choices.size() - 6) + " Advanced lists)";
  if (s.choice == advice.recommended) line += "  <- recommended";
  return line + "\n";
}

// Every choice with every mode it offers: the whole table.
std::string choices_table(const Advice& advice) {
  std::string out;
  char line[320];
  for (const AdvisedChoice& c : advice.choices) {
    std::snprintf(line, sizeof line, "\n%-12s %s (GC 13h = %02Xh)\n", c.option.c_str(), choice_words(c).c_str(),
                  c.gc13);
    out += line;
    if (c.modes.empty()) out += "  no extended mode offered\n";
    for (const AdvisedMode& m : c.modes) {
      // The %-11s column is as wide as " interlaced", so the verdicts line up for both kinds of
      // mode.
      std::snprintf(line, sizeof line, "  %-5s %-9s %-6s %6.2f kHz %6.2f Hz%-11s  %s\n", mode_name(m.mode).c_str(),
                    m.resolution.c_str(), m.colours.c_str(), m.timing.horizontal_khz, m.timing.vertical_hz,
                    m.timing.interlaced ? " interlaced" : "",
                    m.in_range ? "in range" : refused_text(advice.monitor, m.timing).c_str());
      out += line;
    }
  }
  return out;
}

}  // namespace

// Works in two passes: the first finds which Advanced list stands for type 7, the second
// summarises types 1 to 6 and that one list, skipping the other Advanced lists.
std::vector<TypeSummary> type_summaries(const Advice& advice) {
  std::vector<TypeSummary> out;
  int best_advanced = -1;
  for (size_t i = 0; i < advice.choices.size(); ++i) {
    const AdvisedChoice& c = advice.choices[i];
    if (c.type != 7) continue;
    if (best_advanced < 0 || shows_more(c, advice.choices[static_cast<size_t>(best_advanced)]))
      best_advanced = static_cast<int>(i);
  }
  // The recommended choice has to be among the summaries, because the mark is set by comparing its
  // index with each summary's.
  if (advice.recommended >= 0 && advice.choices[static_cast<size_t>(advice.recommended)].type == 7)
    best_advanced = advice.recommended;
  for (size_t i = 0; i < advice.choices.size(); ++i) {
    const AdvisedChoice& c = advice.choices[i];
    if (c.type == 7 && static_cast<int>(i) != best_advanced) continue;
    TypeSummary s;
    // An index into advice.choices, not into the returned list: the seventh summary can stand for
    // any of the 36 Advanced lists.
    s.choice = static_cast<int>(i);
    s.modes = static_cast<int>(c.modes.size());
    for (const AdvisedMode& m : c.modes) {
      if (m.in_range)
        ++s.in_range;
      else
        s.out_of_range.push_back(m.mode);
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string advice_text(const Advice& advice, const std::string& vtu_prefix) {
  const emu::Monitor& monitor = advice.monitor;
  std::string out;
  if (advice.recommended >= 0) {
    const AdvisedChoice& c = advice.choices[static_cast<size_t>(advice.recommended)];
    out += "Recommended: " + vtu_prefix + " " + c.option + "\n";
    out += "  Monitor Type " + choice_words(c) + "\n";
  } else {
    out += "Recommended: none; every choice offers a mode this monitor cannot show\n";
  }
  out += "Monitor on the cable: " + std::string(monitor.name()) + " (" + monitor.describe_ranges() + ")\n";
  // A monitor known only by its kind has no EDID, so there are no listed timings to compare with
  // its ranges.
  if (monitor.edid())
    if (const std::string conflicts = conflicts_text(*monitor.edid()); !conflicts.empty())
      out += "  its ranges leave out timings it lists itself: " + conflicts + "; judged by its ranges\n";
  out += "\n";
  for (const TypeSummary& s : type_summaries(advice)) out += summary_line(advice, s);
  out += "No choice shows:";
  if (advice.never.empty()) out += " none";
  for (const AdvisedMode& m : advice.never) out += " " + mode_name(m.mode);
  // substr(3) drops the leading "vtu", turning "vtu --machine=m" into "vtu-pc --machine=m". The
  // prefix must therefore begin with "vtu"; substr throws if it is shorter than three characters.
  out +=
      "\nEvery mode of every choice: " + std::string(vtu_prefix == "vtu" ? "vtu-pc" : "vtu-pc" + vtu_prefix.substr(3)) +
      " advise --verbose\n";
  return out;
}

std::string advice_table_text(const Advice& advice, const std::string& vtu_prefix) {
  return advice_text(advice, vtu_prefix) + choices_table(advice);
}

std::string advice_json(const Advice& advice, const std::string& vtu_prefix) {
  std::string j = "{\"monitor\":" + monitor_json(advice.monitor) + ",\"choices\":[";
  for (size_t i = 0; i < advice.choices.size(); ++i) {
    const AdvisedChoice& c = advice.choices[i];
    char gc13[8];
    std::snprintf(gc13, sizeof gc13, "%02X", c.gc13);
    // The std::string around the first piece is needed because two string literals cannot be
    // joined with +. The register goes out as quoted hex digits, "46" for 46h, since JSON has no
    // hexadecimal numbers.
    j += std::string(i ? "," : "") + "{\"option\":" + json_string(c.option) + ",\"type\":" + std::to_string(c.type) +
         ",\"name\":" + json_string(choice_words(c)) + ",\"gc13\":\"" + gc13 +
         "\",\"all_in_range\":" + (c.all_in_range() ? "true" : "false") + ",\"modes\":[";
    for (size_t k = 0; k < c.modes.size(); ++k) j += (k ? "," : "") + mode_json(c.modes[k]);
    j += "]}";
  }
  // The key is present even without a recommendation, with the value null, so a reader can test
  // the value alone.
  j += "],\"recommended\":";
  if (advice.recommended >= 0) {
    const AdvisedChoice& c = advice.choices[static_cast<size_t>(advice.recommended)];
    j += "{\"option\":" + json_string(c.option) + ",\"command\":" + json_string(vtu_prefix + " " + c.option) + "}";
  } else {
    j += "null";
  }
  j += ",\"types\":[";
  const std::vector<TypeSummary> summaries = type_summaries(advice);
  for (size_t k = 0; k < summaries.size(); ++k) {
    const TypeSummary& s = summaries[k];
    const AdvisedChoice& c = advice.choices[static_cast<size_t>(s.choice)];
    j += std::string(k ? "," : "") + "{\"type\":" + std::to_string(c.type) + ",\"option\":" + json_string(c.option) +
         ",\"modes\":" + std::to_string(s.modes) + ",\"in_range\":" + std::to_string(s.in_range) +
         ",\"out_of_range\":[";
    for (size_t m = 0; m < s.out_of_range.size(); ++m)
      j += std::string(m ? "," : "") + "\"" + mode_name(s.out_of_range[m]) + "\"";
    j += "],\"recommended\":" + std::string(s.choice == advice.recommended ? "true" : "false") + "}";
  }
  j += "]";
  j += ",\"never_in_range\":[";
  for (size_t k = 0; k < advice.never.size(); ++k)
    j += std::string(k ? "," : "") + "{\"mode\":\"" + mode_name(advice.never[k].mode) +
         "\",\"resolution\":" + json_string(advice.never[k].resolution) + "}";
  j += "]}\n";
  return j;
}

}  // namespace host
