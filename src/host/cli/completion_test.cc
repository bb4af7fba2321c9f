// The shells' completions (completion/) against the executables' own
// tables: vtu's host options and their values, the program's words and the
// Mode Test's modes; vtu-pc's options, commands and their flags, and the
// names and values `set` takes. Each shell completes the same command
// lines (tests/completion/check_*, given the lines); what it offers, read
// as names, must be what the tables hold.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chip/monitor_type.h"
#include "emu/monitor.h"
#include "emu/us_keyboard.h"
#include "harness/program_view.h"
#include "host/cli/app.h"
#include "host/cli/options.h"
#include "host/machine/machine_state.h"
#include "modes/mode_list.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using Words = std::set<std::string>;

// What the shell offered at the end of `line`, as names: fish offers the
// whole word where bash and zsh offer what follows its last "="; bash
// marks an option that takes a value with "=" (and offers "--keys=@"
// beside "--keys="); the lone "--" ends the options and names none.
Words names(const std::string& line, const std::string& offered) {
  const std::string current = line.substr(line.rfind(' ') + 1);
  const std::string before_value = current.substr(0, current.rfind('=') + 1);
  Words words;
  std::istringstream in(offered);
  for (std::string w; in >> w;) {
    if (!before_value.empty() && w.starts_with(before_value)) w.erase(0, before_value.size());
    if (w.starts_with("-")) w = w.substr(0, w.find('='));
    if (w != "--") words.insert(w);
  }
  return words;
}

std::string shown(const Words& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// A command line and what its completion must offer: `exactly` these, or
// (with `each`) only words `each` takes, `at_least` among them.
struct Probe {
  std::string line;
  Words exactly;
  std::function<bool(const std::string&)> each;
  Words at_least;
};

// The failure of `probe`, empty when what was offered is right.
std::string judged(const Probe& probe, const Words& offered) {
  if (!probe.each)
    return offered == probe.exactly ? "" : "offers '" + shown(offered) + "', the tables '" + shown(probe.exactly) + "'";
  std::string wrong;
  for (const std::string& w : offered)
    if (!probe.each(w)) wrong += " " + w;
  for (const std::string& w : probe.at_least)
    if (!offered.contains(w)) wrong += " (missing " + w + ")";
  if (offered.empty()) wrong += " (nothing)";
  return wrong.empty() ? "" : "offers '" + shown(offered) + "':" + wrong;
}

Words with(const std::vector<std::string>& list, const std::string& before = "", const std::string& after = "") {
  Words words;
  for (const std::string& w : list) words.insert(before + w + after);
  return words;
}

std::vector<std::string> listed_modes() {
  vtu::reset_mode_list();
  std::vector<std::string> modes;
  for (int row = 0; row < vtu::kModeListRows; ++row) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", vtu::mode_of_text(vtu::ModeList[row].text));
    modes.push_back(hex);
  }
  return modes;
}

// The values of `name` that `set` takes among 0-9999.
Words numbers_set_takes(const std::string& name) {
  Words taken;
  for (int v = 0; v <= 9999; ++v) {
    MachineState state;
    std::string error;
    if (apply_setting(name + "=" + std::to_string(v), &state, &error)) taken.insert(std::to_string(v));
  }
  return taken;
}

bool is_program_word(const std::string& w) { return harness::is_program_word(w); }

std::vector<Probe> vtu_probes() {
  std::vector<Probe> probes;
  probes.push_back({"vtu -", with(host_option_words()), {}, {}});
  std::vector<std::string> displays, graphics, keys = {"@"};
  for (const auto& c : display_choices()) displays.push_back(c.name);
  for (const auto& c : graphics_choices()) graphics.push_back(c.name);
  for (const emu::NamedKey& k : emu::kNamedKeys) keys.emplace_back(k.name);
  probes.push_back({"vtu --display ", with(displays), {}, {}});
  probes.push_back({"vtu --graphics ", with(graphics), {}, {}});
  probes.push_back({"vtu --keys ", with(keys), {}, {}});
  // A clock value, or the beginning of one ("virtual:" and its START).
  auto clock_value = [](const std::string& w) {
    HostOptions o;
    std::string error;
    return parse_host_options({"--clock=" + w}, &o, &error) ||
           (w.ends_with(":") && parse_host_options({"--clock=" + w + "0"}, &o, &error));
  };
  probes.push_back({"vtu --clock ", {}, clock_value, {"real", "virtual"}});
  const std::vector<std::string> modes = listed_modes();
  probes.push_back({"vtu --modes ", with(modes, "", "h"), {}, {}});
  probes.push_back({"vtu Mode", with(modes, "Mode"), {}, {}});
  std::vector<std::string> types;
  for (size_t t = 1; t <= std::size(vtu::monitor_type_texts); ++t) types.push_back(std::to_string(t));
  Words first = with(types, "M");
  first.merge(with(modes, "Mode"));
  probes.push_back({"vtu M", {}, is_program_word, first});
  probes.push_back({"vtu /", {}, is_program_word, {}});
  probes.push_back({"vtu M3 ", {}, is_program_word, {}});
  probes.push_back({"vtu M3 log ", {}, is_program_word, {}});
  return probes;
}

std::vector<Probe> vtu_pc_probes() {
  std::vector<Probe> probes;
  probes.push_back({"vtu-pc -", with(vtu_pc_option_words()), {}, {}});
  Words commands;
  for (const PcCommandWords& c : vtu_pc_command_words()) {
    commands.insert(c.name);
    probes.push_back({"vtu-pc " + c.name + " -", with(c.flags), {}, {}});
  }
  probes.push_back({"vtu-pc ", commands, {}, {}});
  // The straps as NAME=, the registers as BLOCK. and then BLOCK.NN=.
  Words settings;
  std::map<std::string, Words> blocks;
  for (const std::string& name : setting_names()) {
    const size_t dot = name.find('.');
    settings.insert(dot == std::string::npos ? name + "=" : name.substr(0, dot + 1));
    if (dot != std::string::npos) blocks[name.substr(0, dot)].insert(name + "=");
  }
  probes.push_back({"vtu-pc set ", settings, {}, {}});
  for (const auto& [block, registers] : blocks) probes.push_back({"vtu-pc set " + block + ".", registers, {}, {}});
  Words monitors;
  for (const emu::MonitorModel& m : emu::kMonitorModels) monitors.insert(m.name);
  auto monitor_value = [](const std::string& w) {
    MachineState state;
    std::string error;
    return apply_setting("monitor=" + w, &state, &error) || monitor_edid_source("monitor=" + w).has_value();
  };
  probes.push_back({"vtu-pc set monitor=", {}, monitor_value, monitors});
  probes.push_back({"vtu-pc set memory=", numbers_set_takes("memory"), {}, {}});
  probes.push_back({"vtu-pc set codepage=", numbers_set_takes("codepage"), {}, {}});
  return probes;
}

struct Shell {
  const char* name;
  std::string command;  // its check run on a file of lines: prints "LINE<TAB>OFFERED" for each
};

TEST(Completion, EveryShellOffersWhatTheTablesHold) {
  test_support::TempDir t;
  std::vector<Probe> probes = vtu_probes();
  for (Probe& p : vtu_pc_probes()) probes.push_back(std::move(p));
  std::string lines;
  for (const Probe& p : probes) lines += p.line + "\n";
  const std::filesystem::path file = t / "lines.txt";
  test_support::write_file(file, lines);
  const std::string source = VTU_SOURCE_DIR;
  const std::string checks = source + "/tests/completion/";
  const Shell shells[] = {
      {"bash", "bash " + checks + "check_completion.sh " + source + "/completion/vtu.bash"},
      {"zsh", "zsh " + checks + "check_zsh.zsh " + source + "/completion"},
      {"fish", "fish --no-config " + checks + "check_fish.fish " + source + "/completion"},
  };
  for (const Shell& shell : shells) {
    const std::filesystem::path out = t / (std::string(shell.name) + ".txt");
    const std::string command = shell.command + " " + test_support::shell_quote(file.string()) + " >" +
                                test_support::shell_quote(out.string()) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << shell.name << ": " << test_support::read_file(out);
    std::istringstream rows(test_support::read_file(out));
    size_t n = 0;
    for (std::string row; std::getline(rows, row); ++n) {
      ASSERT_LT(n, probes.size()) << shell.name << ": " << row;
      const size_t tab = row.find('\t');
      ASSERT_EQ(row.substr(0, tab), probes[n].line) << shell.name;
      const std::string offered = tab == std::string::npos ? "" : row.substr(tab + 1);
      EXPECT_EQ(judged(probes[n], names(probes[n].line, offered)), "") << shell.name << " '" << probes[n].line << "'";
    }
    EXPECT_EQ(n, probes.size()) << shell.name;
  }
}

}  // namespace
}  // namespace host
