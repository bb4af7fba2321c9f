// `vtu-pc`: shows and changes the machine of a machine directory.
#include <sys/stat.h>
#include <sysexits.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/text.h"
#include "emu/ports.h"
#include "emu/q5820.h"
#include "harness/program_view.h"
#include "host/cli/advise.h"
#include "host/cli/app.h"
#include "host/cli/boot.h"
#include "host/cli/long_options.h"
#include "host/cli/modeline.h"
#include "host/cli/monitor_source.h"
#include "host/cli/pc_status.h"
#include "host/core/monitor_text.h"
#include "host/core/quote.h"
#include "host/machine/commit.h"
#include "host/machine/holder.h"
#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"
#include "host/outputs/png.h"
#include "host/outputs/report.h"
#include "host/outputs/snapshots.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The usage text around the commands, which come from their table.
const char* const kPcUsageHead =
    "usage: vtu-pc [--machine=DIR] [--wait=SECONDS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Shows and changes the emulated PC of a machine directory.\n"
    "\n"
    "  --machine=DIR         the machine directory (default $VTU_MACHINE, else\n"
    "                        $XDG_STATE_HOME/vtu or ~/.local/state/vtu)\n"
    "  --wait=SECONDS        set, reset and boot wait up to SECONDS (default 5) for\n"
    "                        a machine another run holds; status, screenshot and\n"
    "                        advise never wait (they show its last wait) and never\n"
    "                        make a machine\n"
    "  -h, --help            this text\n"
    "  -V, --version         the version\n"
    "\n"
    "Commands:\n";
const char* const kPcUsageTail =
    "\n"
    "Straps and registers (set NAME=VALUE):\n"
    "  memory=N              video memory, decimal: 0 = 256 KB, 1 = 512 KB,\n"
    "                        2 = 1 MB, 3 = 2 MB\n"
    "  codepage=N            437 or 932\n"
    "  monitor=NAME          VGA, 8514, Multi_Scan, Multifrequency, VESA,\n"
    "                        Extended_VESA or multisync\n"
    "  monitor=edid:SOURCE   a real monitor's EDID: a FILE, auto or an OUTPUT\n"
    "  program=PATH          the program's DOS path\n"
    "  id=HH gc18=HH dbcs5001=HH dbcs5001bx=HHHH dbcs4b80=HH int7a=HH\n"
    "                        the other straps, in hex\n"
    "  seq.NN=HH gc.NN=HH crtc.NN=HH attr.NN=HH misc=HH\n"
    "                        registers: the index NN and the value in hex\n";

struct Out {
  std::FILE* f;
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
  }
};

// What the words after a command asked for.
struct PcArgs {
  bool json = false;               // status --json
  bool verbose = false;            // boot --verbose, advise --verbose
  bool dos_output = false;         // boot --dos-output
  std::vector<std::string> words;  // the other words
  std::vector<uint16_t> modes;     // modeline's modes
};

// Only the flags of `options`, no other word.
bool only_flags(std::span<const LongOption<PcArgs>> options, const std::vector<std::string>& args, PcArgs* a,
                std::string* error) {
  size_t i = 0;
  if (!parse_long_options(options, args, &i, *a, error)) return false;
  if (i == args.size()) return true;
  *error = "unexpected \"" + args[i] + "\"";
  return false;
}

// A flag of a command, given once.
bool flag(bool* field, std::string* error) {
  if (*field) return *error = "given twice", false;
  return *field = true;
}

const LongOption<PcArgs> kJsonFlag[] = {
    {"json", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.json, e); }},
};
const LongOption<PcArgs> kAdviseFlags[] = {
    {"verbose", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.verbose, e); }},
    {"json", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.json, e); }},
};
const LongOption<PcArgs> kBootFlags[] = {
    {"verbose", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.verbose, e); }},
    {"dos-output", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.dos_output, e); }},
};

// One run of a command: its words, where it writes, and the machine it
// works on (null for a command that needs none).
struct PcRun {
  const PcArgs& args;
  Out out;
  Out err;
  const MachineDir* dir = nullptr;
  emu::Machine* machine = nullptr;
  Committer* committer = nullptr;
  std::string machine_option{};    // --machine as given, for the command lines advise prints
  std::optional<Holder> holder{};  // a reader's: the run that holds the machine now

  int save() {
    std::string error;
    if (commit_machine(*committer, *machine, true, &error)) return 0;
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return committer->failure_status();
  }
};

int run_status(PcRun& r) {
  if (r.args.json)
    print_status_json(r.out.f, *r.dir, *r.machine, r.holder);
  else
    print_status(r.out.f, *r.dir, *r.machine, r.holder);
  return 0;
}

int run_screenshot(PcRun& r) {
  std::string error;
  int status = EX_CANTCREAT;
  if (!write_png_file(r.args.words[0], r.machine->render(), &error, {}, &status)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return status;
  }
  if (r.holder) r.err("vtu-pc: %s\n", in_use_text(*r.holder).c_str());
  return 0;
}

int run_reset(PcRun& r) {
  r.machine->power_on();
  return r.save();
}

int run_boot(PcRun& r) {
  const int status = boot_machine(*r.dir, *r.machine, r.args.verbose, r.args.dos_output, r.out.f, r.err.f);
  const int saved = r.save();
  return status ? status : saved;
}

// Every setting is checked before any is kept; an EDID is read in full
// before anything is.
int run_set(PcRun& r) {
  std::string error;
  MachineState state = capture_machine_state(*r.machine);
  for (const std::string& a : r.args.words) {
    if (std::optional<std::string> source = monitor_edid_source(a)) {
      std::shared_ptr<const emu::Edid> edid;
      if (const int status = read_monitor_edid(*source, &edid, &error)) {
        r.err("vtu-pc: %s; nothing changed\n", shown_text(error, std::string::npos).c_str());
        return status;
      }
      state.straps.monitor_edid = std::move(edid);
      continue;
    }
    if (!apply_setting(a, &state, &error)) {
      r.err("vtu-pc: %s; nothing changed\n", shown_text(error, std::string::npos).c_str());
      return EX_USAGE;
    }
  }
  // Only the memory size can change the memory: the pages beyond the old
  // size are new, and a new size writes the file whole.
  std::vector<uint8_t> vram = std::as_const(r.machine->vga()).vram();
  vram.resize(installed_vram(state.straps.memory), 0);
  if (!r.committer->commit(state, vram, r.machine->vga().take_written_pages(), true, &error)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return r.committer->failure_status();
  }
  // A real monitor put on the cable is told, with its slips.
  if (const std::shared_ptr<const emu::Edid>& edid = state.straps.monitor_edid;
      edid && !(r.machine->straps().monitor_edid && r.machine->straps().monitor_edid->bytes == edid->bytes)) {
    r.out("Monitor on the cable: %s\n", monitor_label(emu::Monitor(edid)).c_str());
    if (const std::string conflicts = conflicts_text(*edid); !conflicts.empty())
      r.out("Its ranges leave out timings it lists itself: %s; it is judged by its ranges\n", conflicts.c_str());
  }
  return 0;
}

// A copy runs every choice; this machine stays as it is.
int run_advise(PcRun& r) {
  std::string error;
  Advice advice;
  if (!advise_on_copy(*r.machine, &advice, &error)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_SOFTWARE;
  }
  if (advice.controller_absent) {
    r.err("vtu-pc: advise: the program finds no Q5820 on this machine (strap id=%02X)\n", r.machine->straps().id);
    return harness::kExitNoController;  // as the program's own "Q5820 does not exist!!!"
  }
  const std::string prefix =
      r.machine_option.empty() ? "vtu" : command_line_text({"vtu", "--machine=" + r.machine_option});
  r.out("%s", r.args.json      ? advice_json(advice, prefix).c_str()
              : r.args.verbose ? advice_table_text(advice, prefix).c_str()
                               : advice_text(advice, prefix).c_str());
  return 0;
}

// A copy sets each mode; this machine stays as it is.
int run_modeline(PcRun& r) {
  std::string error;
  Modelines lines;
  const uint8_t gc12 = r.machine->vga().reg(emu::Q5820::Block::kGc, emu::gc::kConfig);
  const uint8_t gc13 = r.machine->vga().reg(emu::Q5820::Block::kGc, emu::gc::kRefresh);
  if (!on_scratch_copy(
          *r.machine, [&](emu::Machine& copy) { lines = measure_modelines(copy, r.args.modes, gc12, gc13); }, &error)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_SOFTWARE;
  }
  if (lines.controller_absent) {
    r.err("vtu-pc: modeline: the program finds no Q5820 on this machine (strap id=%02X)\n", r.machine->straps().id);
    return harness::kExitNoController;
  }
  if (!lines.not_offered.empty()) {
    std::string modes;
    for (uint16_t m : lines.not_offered) modes += (modes.empty() ? "" : ", ") + mode_name(m);
    r.err(
        "vtu-pc: modeline: the Mode Test list does not offer %s for this machine's Monitor Type and memory "
        "(vtu-pc modeline lists those it offers)\n",
        modes.c_str());
    return EX_DATAERR;
  }
  r.out("%s", r.args.json ? modelines_json(lines).c_str() : modelines_text(lines).c_str());
  if (r.holder) r.err("vtu-pc: %s\n", in_use_text(*r.holder).c_str());
  return 0;
}

// The host's outputs, not the machine's.
int run_monitors(PcRun& r) {
  print_monitors(r.out.f, r.args.json);
  return 0;
}

// The page comes from the pictures alone.
int run_report(PcRun& r) {
  std::string why;
  const int status = rebuild_report(r.args.words[0], &why);
  if (status != 0) r.err("vtu-pc: %s\n", shown_text(why, std::string::npos).c_str());
  return status;
}

// What a command needs of the machine directory.
enum class Needs : uint8_t {
  kNoMachine,        // nothing of it: the pictures of a folder, the host's outputs
  kLastCommit,       // the last commit, read without the lock; never waits, never makes a machine
  kMachine,          // the machine held while the command changes it (waiting up to --wait); made when missing
  kMachineAtDriveC,  // the same, with DOS's current directory C:\ (else the host's)
};

using PcFlags = std::span<const LongOption<PcArgs>>;

struct PcCommand {
  const char* name;
  const char* words;    // what follows the name in the usage: "[--json]"
  const char* summary;  // the usage's second column, its lines separated by "\n"
  Needs needs;
  PcFlags flags;  // its flags ("--json"), each given at most once
  // Checks the words after the command before the machine is touched.
  bool (*check)(const PcCommand& c, const std::vector<std::string>& args, PcArgs* a, std::string* error);
  int (*run)(PcRun& r);
};

// "--verbose and --json".
std::string flag_list(PcFlags flags) {
  std::string list;
  for (size_t k = 0; k < flags.size(); ++k)
    list += std::string(k == 0 ? "" : k + 1 == flags.size() ? " and " : ", ") + "--" + flags[k].name;
  return list;
}

// The command's flags and no other word.
bool flags_only(const PcCommand& c, const std::vector<std::string>& args, PcArgs* a, std::string* e) {
  return only_flags(c.flags, args, a, e) ||
         (*e = std::string(c.name) + " takes only " + flag_list(c.flags) + "; " + *e, false);
}

const PcCommand kPcCommands[] = {
    {"status", "[--json]", "straps, registers, mode, Monitor Type and timing", Needs::kLastCommit, kJsonFlag,
     flags_only, run_status},
    {"set",
     "NAME=VALUE...",
     "change straps and registers (below); every setting is\nchecked before any is kept",
     Needs::kMachine,
     {},
     [](const PcCommand&, const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       a->words = args;
       if (args.empty()) return *e = "set needs NAME=VALUE", false;
       // Every setting is read before the machine is touched (or made); an
       // EDID's source is read when the machine is.
       MachineState scratch;
       for (const std::string& setting : args)
         if (!monitor_edid_source(setting) && !apply_setting(setting, &scratch, e))
           return *e += "; nothing changed", false;
       return true;
     },
     run_set},
    {"reset",
     "",
     "power-on values, no AUTOEXEC.BAT (the straps stay)",
     Needs::kMachine,
     {},
     [](const PcCommand&, const std::vector<std::string>& args, PcArgs*, std::string* e) {
       return args.empty() || (*e = "reset takes no arguments", false);
     },
     run_reset},
    {"boot", "[--verbose]",
     "power cycle, then the program's lines of C:\\AUTOEXEC.BAT\n(--dos-output: its text with DOS line ends in a pipe)",
     Needs::kMachineAtDriveC, kBootFlags, flags_only, run_boot},
    {"screenshot",
     "FILE.png",
     "the picture the monitor shows now, as PNG",
     Needs::kLastCommit,
     {},
     [](const PcCommand&, const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       a->words = args;
       if (args.size() != 1) return *e = "screenshot needs one FILE.png", false;
       if (!png_file_name(args[0]))
         return *e = "screenshot writes PNG: the name must end in .png, not " + quoted_text(args[0]), false;
       return true;
     },
     run_screenshot},
    {"report",
     "DIR",
     "write DIR/index.html from the snapshots in DIR",
     Needs::kNoMachine,
     {},
     [](const PcCommand&, const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       a->words = args;
       return args.size() == 1 || (*e = "report needs one DIR", false);
     },
     run_report},
    {"advise", "[--verbose] [--json]",
     "which Monitor Type fits the monitor on the cable: the\ncommand line first, a line a type; --verbose: every mode",
     Needs::kLastCommit, kAdviseFlags, flags_only, run_advise},
    {"modeline", "[--json] [MODE...]", "each mode's exact signal as an X11 Modeline", Needs::kLastCommit, kJsonFlag,
     [](const PcCommand& c, const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       for (const std::string& w : args) {
         const auto f = std::find_if(c.flags.begin(), c.flags.end(),
                                     [&](const auto& f) { return w == "--" + std::string(f.name); });
         if (f != c.flags.end()) {
           if (!f->apply(*a, {}, e)) return *e = std::string(c.name) + ": " + w + " " + *e, false;
         } else if (std::optional<uint16_t> m = mode_word(w)) {
           a->modes.push_back(*m);
         } else {
           return *e = std::string(c.name) + " takes " + flag_list(c.flags) + " and modes in hex (101h), not " +
                       quoted_text(w),
                  false;
         }
       }
       return true;
     },
     run_modeline},
    {"monitors", "[--json]", "the host's outputs, their monitors and ranges", Needs::kNoMachine, kJsonFlag, flags_only,
     run_monitors},
};

// The usage's line of each command, as ninja prints its tools: the command
// and its words in a column of 22, what it does beside them. Words too wide
// for the column are followed by what it does when that still fits in 80
// columns, else it starts on the next line.
std::string pc_usage() {
  constexpr size_t kColumn = 22, kWidth = 80;
  std::string text = kPcUsageHead;
  for (const PcCommand& c : kPcCommands) {
    const std::string head = std::string(c.name) + (*c.words ? " " : "") + c.words;
    const std::string_view summary = c.summary;
    const std::string_view first = summary.substr(0, summary.find('\n'));
    text += "  " + head;
    if (head.size() + 2 <= kColumn)
      text += std::string(kColumn - head.size(), ' ');
    else if (2 + head.size() + 2 + first.size() <= kWidth)
      text += "  ";
    else
      text += "\n" + std::string(2 + kColumn, ' ');
    for (char ch : summary) text += ch == '\n' ? "\n" + std::string(2 + kColumn, ' ') : std::string(1, ch);
    text += "\n";
  }
  return text + kPcUsageTail;
}

// A --wait value: whole seconds, 0-86400.
bool parse_seconds(std::string_view v, int* seconds) {
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
  *seconds = std::stoi(std::string(v));
  return *seconds <= 86400;
}

struct PcOptions {
  std::string machine;
  int wait_seconds = kLockTimeoutMs / 1000;
  bool help = false, version = false;
};

const LongOption<PcOptions> kPcOptions[] = {
    {"machine", true, 0,
     [](PcOptions& o, std::string_view v, std::string* e) {
       o.machine = v;
       return !v.empty() || (*e = "needs a directory", false);
     }},
    {"wait", true, 0,
     [](PcOptions& o, std::string_view v, std::string* e) {
       return parse_seconds(v, &o.wait_seconds) || (*e = "expected 0-86400 seconds, found " + quoted_text(v), false);
     }},
    {"help", false, 'h', [](PcOptions& o, std::string_view, std::string*) { return o.help = true; }},
    {"version", false, 'V', [](PcOptions& o, std::string_view, std::string*) { return o.version = true; }},
};

}  // namespace

std::vector<std::string> vtu_pc_option_words() { return option_words<PcOptions>(kPcOptions); }

std::vector<PcCommandWords> vtu_pc_command_words() {
  std::vector<PcCommandWords> commands;
  for (const PcCommand& c : kPcCommands) commands.push_back({c.name, option_words(c.flags)});
  return commands;
}

bool png_file_name(std::string_view name) {
  if (name.size() < 5) return false;
  return base::equal_ignoring_case(name.substr(name.size() - 4), ".png") && name[name.size() - 5] != '/';
}

namespace {

// The command the words name and what its own words ask for, checked before
// the machine is touched: nullopt to go on, else the status to end with.
std::optional<int> read_command(const std::vector<std::string>& words, PcOptions* opt, const PcCommand** command,
                                PcArgs* args, std::FILE* out_file, std::FILE* err_file) {
  // A short line of what is wrong, then where to read more; not the usage.
  auto usage_error = [err_file](const std::string& what) {
    std::fprintf(err_file,
                 "vtu-pc: %s\nvtu-pc: \"vtu-pc --help\" lists the commands and options; man vtu-pc tells more\n",
                 shown_text(what, std::string::npos).c_str());
    return EX_USAGE;
  };
  std::string error;
  size_t i = 0;
  if (!parse_long_options<PcOptions>(kPcOptions, words, &i, *opt, &error)) return usage_error(error);
  if (opt->help) {
    std::fputs(pc_usage().c_str(), out_file);
    return 0;
  }
  if (opt->version) {
    std::fputs(version_text("vtu-pc").c_str(), out_file);
    return 0;
  }
  std::vector<const char*> names;
  for (const PcCommand& c : kPcCommands) names.push_back(c.name);
  std::string listed;
  for (size_t k = 0; k < names.size(); ++k) listed += std::string(k ? ", " : "") + names[k];
  if (i == words.size()) return usage_error("no command; the commands are " + listed);
  const std::string& name = words[i];
  *command = nullptr;
  for (const PcCommand& c : kPcCommands)
    if (name == c.name) *command = &c;
  if (!*command) {
    if (name.starts_with("-")) return usage_error("unrecognized option '" + name + "'");
    std::string near = closest_word(name, names);
    // The beginning of one command only names that one.
    std::vector<const char*> begun;
    for (const char* c : names)
      if (!name.empty() && std::string_view(c).starts_with(name)) begun.push_back(c);
    if (begun.size() == 1) near = begun[0];
    if (!near.empty())
      return usage_error("unknown command " + quoted_text(name) + "; did you mean " + quoted_text(near) + "?");
    return usage_error("unknown command " + quoted_text(name) + "; the commands are " + listed);
  }
  if (!(*command)->check(**command,
                         std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()),
                         args, &error))
    return usage_error(error);
  return std::nullopt;
}

}  // namespace

int run_vtu_pc(const std::vector<std::string>& words, std::FILE* out_file, std::FILE* err_file) {
  PcOptions opt;
  const PcCommand* command = nullptr;
  PcArgs args;
  if (std::optional<int> done = read_command(words, &opt, &command, &args, out_file, err_file)) return *done;
  if (command->needs == Needs::kNoMachine) {
    PcRun run{args, Out{out_file}, Out{err_file}};
    return command->run(run);
  }
  const bool reader = command->needs == Needs::kLastCommit;

  Out err{err_file};
  std::string error;
  int status = EX_DATAERR;
  MachineDir dir{resolve_machine_dir(opt.machine, &error)};
  if (dir.root.empty()) {
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_DATAERR;
  }
  // A reader never makes a machine: a mistyped --machine is no new one.
  auto no_machine = [&]() {
    err("vtu-pc: no machine at %s\n", shown_text(dir.root.string()).c_str());
    return EX_NOINPUT;
  };
  struct stat st {};
  if (reader && ::lstat(dir.state_file().c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    // Any other state file, damaged or not, is the load's to tell.
    if (::stat(dir.root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      err("vtu-pc: %s is not a directory\n", shown_text(dir.root.string()).c_str());
      return EX_DATAERR;
    }
    return no_machine();
  }
  // A writer makes its machine; a reader needs only read permission.
  if (!reader && !prepare_machine_dir(dir, &error, &status)) {
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return status;
  }
  MachineLock lock;
  const std::string this_command = command_line("vtu-pc", words);
  if (!reader) {
    if (int held = take_machine(lock, dir, opt.wait_seconds, this_command, "vtu-pc", err_file)) return held;
  }
  emu::MachineConfig config;
  config.clock = emu::ClockMode::kVirtual;
  std::error_code ec;
  config.current_dir = command->needs == Needs::kMachineAtDriveC ? dir.drive_c() : fs::current_path(ec);
  bool fresh = false;
  Committer committer(dir);
  std::unique_ptr<emu::Machine> machine =
      load_machine(dir, config, &fresh, &error, &committer, reader ? Access::kRead : Access::kWrite, &status);
  if (!machine) {
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return status;
  }
  if (fresh && reader) return no_machine();  // its state file went meanwhile
  PcRun run{args,          Out{out_file}, Out{err_file}, &dir,
            machine.get(), &committer,    opt.machine,   reader ? machine_holder(dir) : std::nullopt};
  const int result = command->run(run);
  // A new machine is told once it is there: saved by the command.
  if (fresh && fs::exists(dir.state_file(), ec)) {
    const fs::path root = fs::absolute(dir.root, ec).lexically_normal();
    err("vtu-pc: new machine in %s (drive C: is %s)\n", shown_text(root.string()).c_str(),
        shown_text((root / "c").string()).c_str());
  }
  return result;
}

}  // namespace host
