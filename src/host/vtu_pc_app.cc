// `vtu-pc`: shows and changes the machine of a machine directory.
#include <sysexits.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/text.h"
#include "common/exit_status.h"
#include "emu/monitor.h"
#include "emu/q5820.h"
#include "host/advise.h"
#include "host/app.h"
#include "host/boot.h"
#include "host/commit.h"
#include "host/holder.h"
#include "host/json_text.h"
#include "host/long_options.h"
#include "host/machine_dir.h"
#include "host/machine_state.h"
#include "host/png.h"
#include "host/quote.h"
#include "host/report.h"
#include "host/snapshots.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Printed whole on standard output by --help and on the error stream after a usage error's
// message. The "default 5" under --wait is typed out here, while PcOptions computes it from
// LOCK_TIMEOUT_MS, so the two must be changed together.
const char* const pc_usage =
    "usage: vtu-pc [--machine=DIR] [--wait=SECONDS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Shows and changes the emulated PC of a machine directory.\n"
    "\n"
    "  --machine=DIR         the machine directory (default $VTU_MACHINE, else\n"
    "                        $XDG_STATE_HOME/vtu or ~/.local/state/vtu)\n"
    "  --wait=SECONDS        set, reset and boot wait up to SECONDS (default 5) for\n"
    "                        a machine another run holds; status, screenshot and\n"
    "                        advise never wait: they show its last wait\n"
    "  -h, --help            this text\n"
    "  -V, --version         the version\n"
    "\n"
    "Commands:\n"
    "  status [--json]       straps, registers, mode, Monitor Type and timing\n"
    "  set NAME=VALUE...     change straps and registers (below); every setting is\n"
    "                        checked before any is kept\n"
    "  reset                 power-on values, no AUTOEXEC.BAT (the straps stay)\n"
    "  boot [--verbose]      power cycle, then the program's lines of C:\\AUTOEXEC.BAT\n"
    "                        (--dos-output: its text with DOS line ends in a pipe)\n"
    "  screenshot FILE.png   the picture the monitor shows now, as PNG\n"
    "  report DIR            write DIR/index.html from the snapshots in DIR\n"
    "  advise [--json]       which Monitor Type fits the monitor on the cable\n"
    "\n"
    "Straps and registers (set NAME=VALUE):\n"
    "  memory=N              video memory, decimal: 0 = 256 KB, 1 = 512 KB,\n"
    "                        2 = 1 MB, 3 = 2 MB\n"
    "  codepage=N            437 or 932\n"
    "  monitor=NAME          VGA, 8514, Multi_Scan, Multifrequency, VESA,\n"
    "                        Extended_VESA or multisync\n"
    "  program=PATH          the program's DOS path\n"
    "  id=HH gc18=HH dbcs5001=HH dbcs5001bx=HHHH dbcs4b80=HH int7a=HH\n"
    "                        the other straps, in hex\n"
    "  seq.NN=HH gc.NN=HH crtc.NN=HH attr.NN=HH misc=HH\n"
    "                        registers: the index NN and the value in hex\n";

// A printf bound to one stream, so that the same printing code serves whichever file the caller of
// run_vtu_pc passed in. It does not own the stream and never closes it.
struct Out {
  std::FILE* f;
  // The attribute lets the compiler check arguments against the format. The implicit `this` counts
  // as argument 1, so the format is number 2 and the values start at 3.
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
  }
};

// Takes the upper four bits of GC 12h, thus 0-15, while only 0-7 have names. For example 5 gives
// "VESA" and 9 gives "not defined".
const char* monitor_type_name(int type) {
  static const char* const names[] = {"not set", "VGA",           "8514",     "Multi_Scan",
                                      "Multifrequency", "VESA", "Extended VESA", "Advanced"};
  return type >= 0 && type <= 7 ? names[type] : "not defined";
}

// The refresh choice of each extended resolution, as GC 13h holds it.
struct RefreshField {
  const char* name;
  // Display text only: the status table pads it to nine characters and the JSON copies it between
  // quotes without escaping, so keep quotes and backslashes out of it.
  const char* resolution;
  // Position of the lowest bit of this resolution's two-bit field in GC 13h.
  int shift;
  // Indexed by the field's value. A null entry marks a value without a rate, and the value 3 has
  // no entry at all; refresh_text handles both.
  const char* values[3];
};
// The four fields fill the byte without overlap: bits 0-1 hold x3, 2-3 hold x2, 4-5 hold x1 and
// 6-7 hold x4. The table is ordered by name, not by bit position, and both the status text and the
// JSON follow its order.
constexpr RefreshField refresh_fields[] = {
    {"x1", "640x480", 4, {"60 Hz", "72 Hz", nullptr}},
    {"x2", "800x600", 2, {"56 Hz", "60 Hz", "72 Hz"}},
    {"x3", "1024x768", 0, {"87 Hz interlaced", "60 Hz", "72 Hz"}},
    {"x4", "1280x1024", 6, {"85 Hz interlaced", "60 Hz", nullptr}},
};

// With GC 13h = 90h, x1 shifts by 4 and gets 1, "72 Hz"; x4 shifts by 6 and gets 2, whose entry is
// null, so the text becomes "not defined (2)".
std::string refresh_text(const RefreshField& f, uint8_t gc13) {
  int v = (gc13 >> f.shift) & 3;
  // The bound is tested before the array is read, because the mask lets 3 through and `values`
  // ends at 2.
  const char* t = v < 3 ? f.values[v] : nullptr;
  return t ? t : "not defined (" + std::to_string(v) + ")";
}

using base::hex;

// Prints the chosen registers as index=value pairs in hex, twelve to a line. The 29 CRTC indices
// of print_status therefore take lines of 12, 12 and 5.
void print_registers(Out& out, const char* title, emu::Q5820& vga, emu::Q5820::Block block,
                     std::initializer_list<int> indices) {
  out("%-6s", title);
  int n = 0;
  for (int i : indices) {
    // The break comes before the 13th, 25th and so on, not after the 12th, so a list of exactly
    // twelve leaves no empty line. The six blanks keep continued lines under the first value.
    if (n && n % 12 == 0) out("\n%-6s", "");
    out(" %02X=%02X", i, vga.reg(block, static_cast<uint8_t>(i)));
    ++n;
  }
  out("\n");
}

// What readers say of a machine a run holds.
std::string in_use_text(const Holder& h) { return "in use by " + h.describe() + "; state as of its last wait"; }

// The readable form of what print_json gives to scripts. Register values come straight from the
// emulated card, while resolution, timing and the range verdict come from a frame rendered for
// this call.
void print_status(Out& out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder) {
  emu::Q5820& vga = m.vga();
  using B = emu::Q5820::Block;
  const emu::Straps& s = m.straps();
  const uint8_t gc12 = vga.reg(B::gc, 0x12), gc13 = vga.reg(B::gc, 0x13);
  // The Monitor Type sits in the upper four bits: GC 12h = 52h gives type 5, "VESA". The whole
  // byte is printed beside it, so the lower bits are not lost.
  const int type = gc12 >> 4;
  out("Machine      %s\n", dir.root.c_str());
  if (holder) out("             %s\n", in_use_text(*holder).c_str());
  out("Straps       id=%02X memory=%d (%zu KB) gc18=%02X codepage=%d\n", s.id, s.memory,
      installed_vram(s.memory) / 1024, s.gc18, s.codepage);
  out("             dbcs5001=%02X dbcs5001bx=%04X dbcs4b80=%02X int7a=%02X\n", s.dbcs_5001_al,
      s.dbcs_5001_bx, s.dbcs_4b80_al, s.int7a_al);
  out("             program=%s monitor=%s\n", s.program.c_str(), emu::monitor_model(s.monitor).name);
  out("Mode         %s\n", mode_name(m.bios().state().mode).c_str());
  out("Misc Output  %02X\n", vga.misc());
  out("Monitor Type %d %s (GC 12h = %02Xh)\n", type, monitor_type_name(type), gc12);
  out("Refresh      GC 13h = %02Xh\n", gc13);
  for (const RefreshField& f : refresh_fields)
    out("  %s %-9s  %s\n", f.name, f.resolution, refresh_text(f, gc13).c_str());
  // Rendered once and kept, since the resolution, the timing and the in-range verdict below must
  // all describe the same picture.
  const emu::Frame frame = m.render();
  const emu::MonitorTiming& t = frame.timing;
  out("Resolution   %dx%d%s\n", frame.width, frame.height, t.interlaced ? " interlaced" : "");
  out("Timing       %.3f MHz pixel clock, %.2f kHz horizontal, %.2f Hz vertical%s\n",
      t.pixel_clock_mhz, t.horizontal_khz, t.vertical_hz, t.interlaced ? ", interlaced" : "");
  // This is the monitor chosen by the strap, the one on the cable. The Monitor Type above is what
  // the card's register says, and the two may differ.
  const emu::MonitorModel& monitor = emu::monitor_model(s.monitor);
  out("Monitor      %s (%s): %s\n", monitor.name, emu::describe_ranges(monitor).c_str(),
      frame.in_range ? "in range" : emu::out_of_range_notice(t).c_str());
  print_registers(out, "GC", vga, B::gc,
                  {0xFF, 0x0A, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
  print_registers(out, "CRTC", vga, B::crtc,
                  {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                   0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x81,
                   0x82, 0x83, 0xFF});
}

// Builds one JSON object in a string and prints it in a single call at the end. Many values appear
// twice, as hex text for people and as a plain number for scripts that compute with them.
void print_json(Out& out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder) {
  emu::Q5820& vga = m.vga();
  using B = emu::Q5820::Block;
  const emu::Straps& s = m.straps();
  const uint8_t gc12 = vga.reg(B::gc, 0x12), gc13 = vga.reg(B::gc, 0x13);
  // An object of all 256 registers, keyed by two-digit hex index. Every index is present, so a
  // script need not test for missing keys.
  auto block = [&](B b) {
    std::string j = "{";
    for (int i = 0; i < 256; ++i) {
      if (i) j += ",";
      j += "\"" + hex(static_cast<unsigned>(i), 2) + "\":\"" + hex(vga.reg(b, static_cast<uint8_t>(i)), 2) + "\"";
    }
    return j + "}";
  };
  // The same registers as numbers, indexed by register: .gc_values[18] is GC 12h.
  auto values = [&](B b) {
    std::string j = "[";
    for (int i = 0; i < 256; ++i) j += (i ? "," : "") + std::to_string(vga.reg(b, static_cast<uint8_t>(i)));
    return j + "]";
  };
  // Starts with its own comma, so it may only follow an earlier member of the same object:
  // number("id_value", 18) gives ,"id_value":18.
  auto number = [](const char* name, unsigned v) { return std::string(",\"") + name + "\":" + std::to_string(v); };
  std::string j = "{";
  j += "\"machine\":" + json_string(dir.root.string());
  // The key is present even when no run holds the machine; its value is then null, without quotes.
  j += ",\"in_use\":" + (holder ? holder->json() : std::string("null"));
  j += ",\"straps\":{\"id\":\"" + hex(s.id, 2) + "\",\"memory\":" + std::to_string(s.memory) +
       ",\"gc18\":\"" + hex(s.gc18, 2) + "\",\"codepage\":" + std::to_string(s.codepage) +
       ",\"dbcs5001\":\"" + hex(s.dbcs_5001_al, 2) + "\",\"dbcs5001bx\":\"" +
       hex(s.dbcs_5001_bx, 4) + "\",\"dbcs4b80\":\"" + hex(s.dbcs_4b80_al, 2) +
       "\",\"int7a\":\"" + hex(s.int7a_al, 2) + "\",\"program\":" + json_string(s.program) +
       ",\"monitor\":" + json_string(emu::monitor_model(s.monitor).name) + number("id_value", s.id) +
       number("gc18_value", s.gc18) + number("dbcs5001_value", s.dbcs_5001_al) +
       number("dbcs5001bx_value", s.dbcs_5001_bx) + number("dbcs4b80_value", s.dbcs_4b80_al) +
       number("int7a_value", s.int7a_al) + "}";
  j += ",\"mode\":\"" + hex(m.bios().state().mode, 2) + "\"" + number("mode_value", m.bios().state().mode);
  j += ",\"misc\":\"" + hex(vga.misc(), 2) + "\"" + number("misc_value", vga.misc());
  j += ",\"monitor_type\":{\"number\":" + std::to_string(gc12 >> 4) + ",\"name\":" +
       json_string(monitor_type_name(gc12 >> 4)) + "}";
  j += ",\"refresh\":{";
  bool first = true;
  // "value" is the raw two-bit field, so a script can tell an undefined choice without parsing the
  // text in "rate".
  for (const RefreshField& f : refresh_fields) {
    j += std::string(first ? "" : ",") + "\"" + f.name + "\":{\"resolution\":\"" + f.resolution +
         "\",\"value\":" + std::to_string((gc13 >> f.shift) & 3) +
         ",\"rate\":" + json_string(refresh_text(f, gc13)) + "}";
    first = false;
  }
  j += "}";
  const emu::Frame frame = m.render();
  const emu::MonitorTiming& t = frame.timing;
  char timing[300];
  // The frequencies carry three decimals here, against two for kHz and Hz in the status text. The
  // flag is inserted as a bare word, which makes it a JSON boolean.
  std::snprintf(timing, sizeof timing,
                ",\"timing\":{\"width\":%d,\"height\":%d,\"pixel_clock_mhz\":%.3f,"
                "\"horizontal_khz\":%.3f,\"vertical_hz\":%.3f,\"interlaced\":%s}",
                frame.width, frame.height, t.pixel_clock_mhz, t.horizontal_khz, t.vertical_hz,
                t.interlaced ? "true" : "false");
  j += timing;
  j += ",\"monitor\":{\"name\":" + json_string(frame.monitor) +
       ",\"in_range\":" + (frame.in_range ? "true" : "false") + "}";
  j += ",\"gc\":" + block(B::gc) + ",\"gc_values\":" + values(B::gc);
  j += ",\"crtc\":" + block(B::crtc) + ",\"crtc_values\":" + values(B::crtc);
  j += "}\n";
  // Passed as an argument, not as the format, because the machine's path or the program strap may
  // contain a percent sign.
  out("%s", j.c_str());
}

// What the words after a command asked for.
struct PcArgs {
  bool json = false;      // status --json
  bool verbose = false;   // boot --verbose
  bool dos_output = false;  // boot --dos-output
  // Filled by the checks of set, screenshot and report. The last two let exactly one word through,
  // so their code may read words[0] without a test.
  std::vector<std::string> words;  // the other words
};

// Only the flags of `options`, no other word.
bool only_flags(std::span<const LongOption<PcArgs>> options, const std::vector<std::string>& args, PcArgs* a,
                std::string* error) {
  // parse_long_options moves this past the flags it consumed. Anything short of the end is a word
  // the command does not take, and that word is named in the error.
  size_t i = 0;
  if (!parse_long_options(options, args, &i, *a, error)) return false;
  if (i == args.size()) return true;
  *error = "unexpected \"" + args[i] + "\"";
  return false;
}

// A flag of a command, given once.
bool flag(bool* field, std::string* error) {
  // The comma operator sets the message and then yields false, all in one return. The tables of
  // flags and commands below use the same form.
  if (*field) return *error = "given twice", false;
  return *field = true;
}

// Shared by status and advise, which both take only --json.
const LongOption<PcArgs> status_flags[] = {
    {"json", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.json, e); }},
};
const LongOption<PcArgs> boot_flags[] = {
    {"verbose", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.verbose, e); }},
    {"dos-output", false, 0, [](PcArgs& a, std::string_view, std::string* e) { return flag(&a.dos_output, e); }},
};

// One run of a command on the loaded machine.
struct PcRun {
  // The run borrows the directory, machine, arguments and committer by reference; they are locals
  // of run_vtu_pc and outlive it. That function fills the fields by position, so a field added or
  // moved here must be matched there.
  const MachineDir& dir;
  emu::Machine& machine;
  bool fresh;  // the machine was made for this run: keep it
  const PcArgs& args;
  std::FILE* out_file;
  std::FILE* err_file;
  Out out{out_file};
  Out err{err_file};
  std::string machine_option;  // --machine as given, for the command lines advise prints
  Committer& committer;
  std::optional<Holder> holder;  // a reader's: the run that holds the machine now
  // A reader keeps a new machine only when no run holds it (else the
  // holder's own commit comes).
  std::function<int()> keep_new;

  // Commits the live machine and turns the outcome into an exit status, telling the reason on the
  // error stream. run_set does not use it, since its new settings never enter the live machine.
  int save() {
    std::string error;
    if (commit_machine(committer, machine, true, &error)) return 0;
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_DATAERR;
  }
  // For commands that change nothing: a machine loaded from disk is left alone, and only one made
  // for this run is considered for saving.
  int keep_if_fresh() { return fresh ? keep_new() : 0; }
};

// The state is printed before a new machine is kept, so the output appears even when the save then
// fails and sets the exit status.
int run_status(PcRun& r) {
  if (r.args.json)
    print_json(r.out, r.dir, r.machine, r.holder);
  else
    print_status(r.out, r.dir, r.machine, r.holder);
  return r.keep_if_fresh();
}

// Renders the loaded state, which is the last commit when another run holds the machine. That case
// is told on the error stream and does not change the exit status.
int run_screenshot(PcRun& r) {
  std::string error;
  if (!write_png_file(r.args.words[0], r.machine.render(), &error)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_CANTCREAT;
  }
  if (r.holder) r.err("vtu-pc: %s\n", in_use_text(*r.holder).c_str());
  return r.keep_if_fresh();
}

// Registers are reset on the live machine and then committed; the commit's outcome is the
// command's exit status.
int run_reset(PcRun& r) {
  r.machine.power_on();
  return r.save();
}

// The machine is saved even when the boot reports a failure. The boot's status wins over the
// save's, so a failed save shows in the exit status only after a good boot; its message is printed
// either way.
int run_boot(PcRun& r) {
  const int status = boot_machine(r.dir, r.machine, r.args.verbose, r.args.dos_output, r.out_file, r.err_file);
  const int saved = r.save();
  return status ? status : saved;
}

// Every setting is checked before any is kept.
int run_set(PcRun& r) {
  std::string error;
  // A detached copy takes the settings one by one, in the order given. A bad one returns before
  // the commit, so the good ones ahead of it are dropped too.
  MachineState state = capture_machine_state(r.machine);
  for (const std::string& a : r.args.words) {
    if (!apply_setting(a, &state, &error)) {
      r.err("vtu-pc: %s; nothing changed\n", shown_text(error, std::string::npos).c_str());
      return EX_USAGE;
    }
  }
  std::vector<uint8_t> vram = std::as_const(r.machine.vga()).vram();
  // A changed memory strap changes how much video memory exists. Going from memory=1 to memory=2
  // (512 KB to 1 MB) appends zeros; going down cuts off the end. Without this the committed
  // contents would not match the strap.
  vram.resize(installed_vram(state.straps.memory), 0);
  // Writes the edited copy directly; the machine in memory keeps its old values and must not be
  // saved after this.
  if (!r.committer.commit(state, vram, true, &error)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_DATAERR;
  }
  return 0;
}

// A copy runs every choice; this machine stays as it is.
int run_advise(PcRun& r) {
  std::string error;
  Advice advice;
  if (!advise_on_copy(r.machine, &advice, &error)) {
    r.err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_SOFTWARE;
  }
  // Tested before any advice is printed, since there is no controller to advise on. This path also
  // returns without keeping a new machine.
  if (advice.controller_absent) {
    r.err("vtu-pc: advise: the program finds no Q5820 on this machine (strap id=%02X)\n", r.machine.straps().id);
    return vtu::kExitNoController;  // as the program's own "Q5820 does not exist!!!"
  }
  // The suggested command lines must reach the same machine, so a --machine given here is repeated
  // in them. Without one, plain "vtu" is enough.
  const std::string prefix =
      r.machine_option.empty() ? "vtu" : command_line_text({"vtu", "--machine=" + r.machine_option});
  // Both texts are temporaries that live until the end of this statement, so the pointers stay
  // valid for the call.
  r.out("%s", r.args.json ? advice_json(advice, prefix).c_str() : advice_text(advice, prefix).c_str());
  return r.keep_if_fresh();
}

// The page comes from the pictures alone; the machine is not needed.
int run_report(const PcArgs& a, std::FILE* err_file) {
  std::string why;
  const int status = rebuild_report(a.words[0], &why);
  if (status != 0) std::fprintf(err_file, "vtu-pc: %s\n", shown_text(why, std::string::npos).c_str());
  return status;
}

// One row per command, filled by position in pc_commands. Leaving out the last three fields gives
// a command that holds the lock and starts in the host's directory.
struct PcCommand {
  const char* name;
  // Checks the words after the command before the machine is touched.
  bool (*check)(const std::vector<std::string>& args, PcArgs* a, std::string* error);
  // May be null only when run_alone is set, because run_vtu_pc calls it without a test.
  int (*run)(PcRun& r);
  bool at_drive_c = false;  // the DOS current directory is C:\ (else the host's)
  // Reads the last commit without the lock and never waits (else the
  // command holds the machine while it changes it).
  bool reader = false;
  // Set for a command that needs no machine: it runs instead of `run`.
  int (*run_alone)(const PcArgs& a, std::FILE* err) = nullptr;
};

// Each check puts its own rule before the parser's message: `status x` reports: status takes only
// --json; unexpected "x". The rows for status, screenshot and advise are the readers; set, reset
// and boot take the lock.
const PcCommand pc_commands[] = {
    {"status", [](const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       return only_flags(status_flags, args, a, e) || (*e = "status takes only --json; " + *e, false);
     }, run_status, false, true},
    {"set", [](const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       a->words = args;
       return !args.empty() || (*e = "set needs NAME=VALUE", false);
     }, run_set},
    {"reset", [](const std::vector<std::string>& args, PcArgs*, std::string* e) {
       return args.empty() || (*e = "reset takes no arguments", false);
     }, run_reset},
    {"boot", [](const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       return only_flags(boot_flags, args, a, e) || (*e = "boot takes only --verbose and --dos-output; " + *e, false);
     }, run_boot, true},
    {"screenshot", [](const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       a->words = args;
       if (args.size() != 1) return *e = "screenshot needs one FILE.png", false;
       if (!png_file_name(args[0])) return *e = "screenshot writes PNG: the name must end in .png, not \"" + args[0] + "\"", false;
       return true;
     }, run_screenshot, false, true},
    {"advise", [](const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       return only_flags(status_flags, args, a, e) || (*e = "advise takes only --json; " + *e, false);
     }, run_advise, false, true},
    {"report", [](const std::vector<std::string>& args, PcArgs* a, std::string* e) {
       a->words = args;
       return args.size() == 1 || (*e = "report needs one DIR", false);
     }, nullptr, false, false, run_report},
};

// A --wait value: whole seconds, 0-86400.
bool parse_seconds(std::string_view v, int* seconds) {
  // The length limit keeps std::stoi within range: five digits reach at most 99999. Signs and
  // blanks are refused by the digit test, and leading zeros pass, so "00060" is 60.
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
  *seconds = std::stoi(std::string(v));
  // The value is stored even when it is refused: 90000 passes the digit test, is written and then
  // returns false. Callers must go by the result.
  return *seconds <= 86400;
}

// Options ahead of the command. An empty `machine` means none was given, which the option's own
// check guarantees by refusing an empty value.
struct PcOptions {
  std::string machine;
  int wait_seconds = LOCK_TIMEOUT_MS / 1000;
  bool help = false, version = false;
};

// Each row holds the long name, whether it takes a value, the short letter or 0, and the function
// that stores it. That function returns false with a message to refuse; help and version always
// accept, so giving them twice does no harm.
const LongOption<PcOptions> pc_options[] = {
    {"machine", true, 0, [](PcOptions& o, std::string_view v, std::string* e) {
       o.machine = v;
       return !v.empty() || (*e = "needs a directory", false);
     }},
    {"wait", true, 0, [](PcOptions& o, std::string_view v, std::string* e) {
       return parse_seconds(v, &o.wait_seconds) || (*e = "expected 0-86400 seconds, found " + quoted_text(v), false);
     }},
    {"help", false, 'h', [](PcOptions& o, std::string_view, std::string*) { return o.help = true; }},
    {"version", false, 'V', [](PcOptions& o, std::string_view, std::string*) { return o.version = true; }},
};

}  // namespace

// Accepts a name ending in .png in either case with at least one character before it in its last
// path part. "a.png" and "a.PNG" pass; ".png" is too short, and "dir/.png" fails because a slash
// stands before the ending.
bool png_file_name(std::string_view name) {
  if (name.size() < 5) return false;
  return base::equal_ignoring_case(name.substr(name.size() - 4), ".png") && name[name.size() - 5] != '/';
}

// Runs in a fixed order: options, command, the command's own words, then the directory, the lock,
// the load and the command itself. All usage errors are thus found before the machine is touched.
// The returned number is the exit status, and all output of this function goes to the two streams
// given.
int run_vtu_pc(const std::vector<std::string>& words, std::FILE* out_file, std::FILE* err_file) {
  Out out{out_file};
  Out err{err_file};
  auto usage_error = [&](const std::string& what) {
    err("vtu-pc: %s\n%s", shown_text(what, std::string::npos).c_str(), pc_usage);
    return EX_USAGE;
  };
  PcOptions opt;
  std::string error;
  size_t i = 0;
  // Leaves `i` at the first word that is not an option, which is the command. Words after it are
  // left for that command's own check.
  if (!parse_long_options<PcOptions>(pc_options, words, &i, opt, &error)) return usage_error(error);
  // Answered before the command is looked at, so --help works with a missing or unknown command,
  // and wins when --version is given too.
  if (opt.help) {
    out("%s", pc_usage);
    return 0;
  }
  if (opt.version) {
    out("%s", version_text("vtu-pc").c_str());
    return 0;
  }
  if (i == words.size()) return usage_error("no command");
  const std::string& name = words[i];
  const PcCommand* command = nullptr;
  for (const PcCommand& c : pc_commands)
    if (name == c.name) command = &c;
  if (!command) {
    if (name.starts_with("-")) return usage_error("unrecognized option '" + name + "'");
    return usage_error("unknown command " + quoted_text(name));
  }
  PcArgs args;
  // Only the words behind the command are passed: for `--wait=9 status --json`, i is 1 and the
  // check sees just --json.
  if (!command->check(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()),
                      &args, &error))
    return usage_error(error);
  // Must stay ahead of the machine directory: report then works, and leaves no trace, where no
  // machine can be prepared.
  if (command->run_alone) return command->run_alone(args, err_file);

  MachineDir dir{resolve_machine_dir(opt.machine, &error)};
  // An empty root means the directory could not be resolved and `error` says why; the short
  // circuit then skips the preparation, which would need a path.
  if (dir.root.empty() || !prepare_machine_dir(dir, &error)) {
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_DATAERR;
  }
  // Declared here and not inside the branch below, so that it lasts until the command has finished
  // and saved. A reader leaves it untaken, and keep_new may take it later.
  MachineLock lock;
  const std::string this_command = command_line("vtu-pc", words);
  if (!command->reader) {
    // A nonzero result is already the exit status for a machine that could not be taken, and it
    // ends the run before anything is loaded.
    if (int held = take_machine(lock, dir, opt.wait_seconds, this_command, "vtu-pc", err_file)) return held;
  }
  emu::MachineConfig config;
  config.clock = emu::ClockMode::virtual_;
  std::error_code ec;
  // Boot runs with drive C as its current directory. The others use the host's; the overload with
  // `ec` gives an empty path instead of throwing when that directory cannot be read.
  config.current_dir = command->at_drive_c ? dir.drive_c() : fs::current_path(ec);
  bool fresh = false;
  Committer committer(dir);
  std::unique_ptr<emu::Machine> machine = load_machine(dir, config, &fresh, &error, &committer);
  if (!machine) {
    err("vtu-pc: %s\n", shown_text(error, std::string::npos).c_str());
    return EX_DATAERR;
  }
  // Only a reader asks who holds the machine, since any other command holds it itself. keep_new
  // starts empty because its lambda refers to `run`, which must exist first.
  PcRun run{dir, *machine, fresh, args, out_file, err_file, Out{out_file}, Out{err_file}, opt.machine, committer,
            command->reader ? machine_holder(dir) : std::nullopt, nullptr};
  run.keep_new = [&]() {
    // A failed try means another run has the machine, and its commit will stand, so skipping the
    // save counts as success. Commands that are not readers hold the lock already and pass
    // straight on.
    if (command->reader && !lock.try_acquire(dir, this_command)) return 0;
    bool still_new = false;
    std::string why;
    // The first load was made without the lock, so another run may have created and saved the
    // machine since. Loading again under the lock only answers whether it is still new; the
    // machine saved is the one the command used.
    auto again = load_machine(dir, config, &still_new, &why);
    return still_new ? run.save() : 0;
  };
  return command->run(run);
}

}  // namespace host
