// `vtu-pc`: shows and changes the machine of a machine directory.
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "emu/monitor.h"
#include "emu/q5820.h"
#include "host/app.h"
#include "host/boot.h"
#include "host/commit.h"
#include "host/holder.h"
#include "host/machine_dir.h"
#include "host/machine_state.h"
#include "host/png.h"
#include "host/snapshots.h"

namespace host {

namespace fs = std::filesystem;

namespace {

const char* const pc_usage =
    "usage: vtu-pc [--machine=DIR] [--wait=SECONDS] COMMAND\n"
    "\n"
    "  status [--json]       straps, registers, mode, Monitor Type and timing\n"
    "  set NAME=VALUE...     straps: id memory gc18 codepage dbcs5001 dbcs5001bx\n"
    "                        dbcs4b80 int7a program monitor; registers: seq.NN\n"
    "                        gc.NN crtc.NN attr.NN misc (values in hex)\n"
    "  reset                 power-on values, no AUTOEXEC.BAT (the straps stay)\n"
    "  boot [--verbose]      power cycle, then the program's lines of C:\\AUTOEXEC.BAT\n"
    "  screenshot FILE.png   the picture the monitor shows now\n"
    "  --wait=SECONDS        set, reset and boot wait up to SECONDS (default 5) for\n"
    "                        a machine another run holds; status and screenshot\n"
    "                        never wait: they show its last wait\n"
    "  --help, --version     this text; the version\n";

struct Out {
  std::FILE* f;
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
  }
};

const char* monitor_type_name(int type) {
  static const char* const names[] = {"not set", "VGA",           "8514",     "Multi_Scan",
                                      "Multifrequency", "VESA", "Extended VESA", "Advanced"};
  return type >= 0 && type <= 7 ? names[type] : "not defined";
}

// The refresh choice of each extended resolution, as GC 13h holds it.
struct RefreshField {
  const char* name;
  const char* resolution;
  int shift;
  const char* values[3];
};
constexpr RefreshField refresh_fields[] = {
    {"x1", "640x480", 4, {"60 Hz", "72 Hz", nullptr}},
    {"x2", "800x600", 2, {"56 Hz", "60 Hz", "72 Hz"}},
    {"x3", "1024x768", 0, {"87 Hz interlaced", "60 Hz", "72 Hz"}},
    {"x4", "1280x1024", 6, {"85 Hz interlaced", "60 Hz", nullptr}},
};

std::string refresh_text(const RefreshField& f, uint8_t gc13) {
  int v = (gc13 >> f.shift) & 3;
  const char* t = v < 3 ? f.values[v] : nullptr;
  return t ? t : "not defined (" + std::to_string(v) + ")";
}

std::string json_string(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", u);
      q += buf;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

void print_registers(Out& out, const char* title, emu::Q5820& vga, emu::Q5820::Block block,
                     std::initializer_list<int> indices) {
  out("%-6s", title);
  int n = 0;
  for (int i : indices) {
    if (n && n % 12 == 0) out("\n%-6s", "");
    out(" %02X=%02X", i, vga.reg(block, static_cast<uint8_t>(i)));
    ++n;
  }
  out("\n");
}

// What readers say of a machine a run holds.
std::string in_use_text(const Holder& h) { return "in use by " + h.describe() + "; state as of its last wait"; }

void print_status(Out& out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder) {
  emu::Q5820& vga = m.vga();
  using B = emu::Q5820::Block;
  const emu::Straps& s = m.straps();
  const uint8_t gc12 = vga.reg(B::gc, 0x12), gc13 = vga.reg(B::gc, 0x13);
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
  const emu::Frame frame = m.render();
  const emu::MonitorTiming& t = frame.timing;
  out("Resolution   %dx%d%s\n", frame.width, frame.height, t.interlaced ? " interlaced" : "");
  out("Timing       %.3f MHz pixel clock, %.2f kHz horizontal, %.2f Hz vertical%s\n",
      t.pixel_clock_mhz, t.horizontal_khz, t.vertical_hz, t.interlaced ? ", interlaced" : "");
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

void print_json(Out& out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder) {
  emu::Q5820& vga = m.vga();
  using B = emu::Q5820::Block;
  const emu::Straps& s = m.straps();
  const uint8_t gc12 = vga.reg(B::gc, 0x12), gc13 = vga.reg(B::gc, 0x13);
  auto block = [&](B b) {
    std::string j = "{";
    for (int i = 0; i < 256; ++i) {
      if (i) j += ",";
      j += "\"" + hex(static_cast<unsigned>(i), 2) + "\":\"" + hex(vga.reg(b, static_cast<uint8_t>(i)), 2) + "\"";
    }
    return j + "}";
  };
  std::string j = "{";
  j += "\"machine\":" + json_string(dir.root.string());
  j += ",\"in_use\":" + (holder ? holder->json() : std::string("null"));
  j += ",\"straps\":{\"id\":\"" + hex(s.id, 2) + "\",\"memory\":" + std::to_string(s.memory) +
       ",\"gc18\":\"" + hex(s.gc18, 2) + "\",\"codepage\":" + std::to_string(s.codepage) +
       ",\"dbcs5001\":\"" + hex(s.dbcs_5001_al, 2) + "\",\"dbcs5001bx\":\"" +
       hex(s.dbcs_5001_bx, 4) + "\",\"dbcs4b80\":\"" + hex(s.dbcs_4b80_al, 2) +
       "\",\"int7a\":\"" + hex(s.int7a_al, 2) + "\",\"program\":" + json_string(s.program) +
       ",\"monitor\":" + json_string(emu::monitor_model(s.monitor).name) + "}";
  j += ",\"mode\":\"" + hex(m.bios().state().mode, 2) + "\"";
  j += ",\"misc\":\"" + hex(vga.misc(), 2) + "\"";
  j += ",\"monitor_type\":{\"number\":" + std::to_string(gc12 >> 4) + ",\"name\":" +
       json_string(monitor_type_name(gc12 >> 4)) + "}";
  j += ",\"refresh\":{";
  bool first = true;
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
  std::snprintf(timing, sizeof timing,
                ",\"timing\":{\"width\":%d,\"height\":%d,\"pixel_clock_mhz\":%.3f,"
                "\"horizontal_khz\":%.3f,\"vertical_hz\":%.3f,\"interlaced\":%s}",
                frame.width, frame.height, t.pixel_clock_mhz, t.horizontal_khz, t.vertical_hz,
                t.interlaced ? "true" : "false");
  j += timing;
  j += ",\"monitor\":{\"name\":" + json_string(frame.monitor) +
       ",\"in_range\":" + (frame.in_range ? "true" : "false") + "}";
  j += ",\"gc\":" + block(B::gc);
  j += ",\"crtc\":" + block(B::crtc);
  j += "}\n";
  out("%s", j.c_str());
}

}  // namespace

int run_vtu_pc(const std::vector<std::string>& words, std::FILE* out_file, std::FILE* err_file) {
  Out out{out_file};
  Out err{err_file};
  std::string machine_option;
  int wait_seconds = LOCK_TIMEOUT_MS / 1000;
  size_t i = 0;
  for (; i < words.size() && words[i].starts_with("--"); ++i) {
    const std::string& w = words[i];
    if (w.starts_with("--machine=") && w.size() > 10) {
      machine_option = w.substr(10);
    } else if (w.starts_with("--wait=")) {
      const std::string v = w.substr(7);
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(v) > 86400) {
        err("vtu-pc: --wait: expected 0-86400 seconds, found \"%s\"\n", v.c_str());
        return EXIT_USAGE;
      }
      wait_seconds = std::stoi(v);
    } else if (w == "--help") {
      out("%s", pc_usage);
      return 0;
    } else if (w == "--version") {
      out("%s", version_text);
      return 0;
    } else {
      err("vtu-pc: unknown option \"%s\"\n%s", w.c_str(), pc_usage);
      return EXIT_USAGE;
    }
  }
  if (i == words.size()) {
    err("vtu-pc: no command\n%s", pc_usage);
    return EXIT_USAGE;
  }
  const std::string command = words[i];
  const std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  auto usage_error = [&](const std::string& what) {
    err("vtu-pc: %s\n%s", what.c_str(), pc_usage);
    return EXIT_USAGE;
  };
  bool json = false;
  if (command == "status") {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--json")) return usage_error("status takes only --json");
    json = args.size() == 1;
  } else if (command == "set") {
    if (args.empty()) return usage_error("set needs NAME=VALUE");
  } else if (command == "reset") {
    if (!args.empty()) return usage_error("reset takes no arguments");
  } else if (command == "boot") {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--verbose"))
      return usage_error("boot takes only --verbose");
  } else if (command == "screenshot") {
    if (args.size() != 1) return usage_error("screenshot needs one FILE.png");
  } else {
    return usage_error("unknown command \"" + command + "\"");
  }

  std::string error;
  MachineDir dir{resolve_machine_dir(machine_option, &error)};
  if (dir.root.empty() || !prepare_machine_dir(dir, &error)) {
    err("vtu-pc: %s\n", error.c_str());
    return EXIT_MACHINE;
  }
  // status and screenshot read the last commit and never wait; the others
  // change the machine and hold it while they do.
  const bool reader = command == "status" || command == "screenshot";
  MachineLock lock;
  if (!reader) {
    if (int held = take_machine(lock, dir, wait_seconds, command_line("vtu-pc", words), "vtu-pc", err_file))
      return held;
  }
  emu::MachineConfig config;
  config.clock = emu::ClockMode::virtual_;
  std::error_code ec;
  config.current_dir = command == "boot" ? dir.drive_c() : fs::current_path(ec);  // C:\ at boot
  bool fresh = false;
  Committer committer(dir);
  std::unique_ptr<emu::Machine> machine = load_machine(dir, config, &fresh, &error, &committer);
  if (!machine) {
    err("vtu-pc: %s\n", error.c_str());
    return EXIT_MACHINE;
  }
  const std::optional<Holder> holder = reader ? machine_holder(dir) : std::nullopt;
  auto save = [&]() {
    if (committer.commit(capture_machine_state(*machine), machine->vga().vram(), true, &error)) return 0;
    err("vtu-pc: %s\n", error.c_str());
    return EXIT_MACHINE;
  };
  // A reader keeps a new machine only when no run holds it (else the
  // holder's own commit comes).
  auto keep_new = [&]() {
    if (!fresh || !lock.try_acquire(dir, command_line("vtu-pc", words))) return 0;
    bool still_new = false;
    std::string why;
    auto again = load_machine(dir, config, &still_new, &why);
    return still_new ? save() : 0;
  };

  if (command == "status") {
    if (json)
      print_json(out, dir, *machine, holder);
    else
      print_status(out, dir, *machine, holder);
    return keep_new();
  }
  if (command == "screenshot") {
    if (!write_png_file(args[0], machine->render(), &error)) {
      err("vtu-pc: %s\n", error.c_str());
      return EXIT_FILE;
    }
    if (holder) err("vtu-pc: %s\n", in_use_text(*holder).c_str());
    return keep_new();
  }
  if (command == "reset") {
    machine->power_on();
    return save();
  }
  if (command == "boot") {
    const int status = boot_machine(dir, *machine, !args.empty(), out_file, err_file);
    const int saved = save();
    return status ? status : saved;
  }
  // set: every setting is checked before any is kept.
  MachineState state = capture_machine_state(*machine);
  for (const std::string& a : args) {
    if (!apply_setting(a, &state, &error)) {
      err("vtu-pc: %s; nothing changed\n", error.c_str());
      return EXIT_USAGE;
    }
  }
  std::vector<uint8_t> vram = machine->vga().vram();
  vram.resize(installed_vram(state.straps.memory), 0);
  if (!committer.commit(state, vram, true, &error)) {
    err("vtu-pc: %s\n", error.c_str());
    return EXIT_MACHINE;
  }
  return 0;
}

}  // namespace host
