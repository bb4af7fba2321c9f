/*
 * Turns a machine's state into the NAME=VALUE text of the state file and back, and moves it
 * between a MachineState and a live emu::Machine. One table, built once by make_fields, gives each
 * name its kind, its limits and its place in MachineState; parsing, formatting and single settings
 * all work through it, with store() reading a value and show() or append_shown() writing it. The
 * table's order is the order of the file. Parsing and settings work on a copy and hand it over
 * only on success, so a bad value leaves the caller's state alone.
 */
#include "host/machine_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <vector>

#include "base/text.h"
#include "emu/q5820.h"
#include "host/quote.h"

namespace host {

// vram_file is left out: two states that differ only in the name of their memory file are equal.
// The members of straps and bios are listed by hand, so a new one must be added here too or a
// change in it goes unnoticed.
bool operator==(const MachineState& a, const MachineState& b) {
  auto same_straps = [](const emu::Straps& x, const emu::Straps& y) {
    return x.id == y.id && x.memory == y.memory && x.gc18 == y.gc18 && x.codepage == y.codepage &&
           x.dbcs_5001_al == y.dbcs_5001_al && x.dbcs_5001_bx == y.dbcs_5001_bx &&
           x.dbcs_4b80_al == y.dbcs_4b80_al && x.int7a_al == y.int7a_al && x.program == y.program && x.monitor == y.monitor;
  };
  auto same_bios = [](const emu::BiosState& x, const emu::BiosState& y) {
    return x.mode == y.mode && x.columns == y.columns && x.rows == y.rows &&
           x.char_height == y.char_height && x.page == y.page && x.cursor_col == y.cursor_col &&
           x.cursor_row == y.cursor_row && x.cursor_start == y.cursor_start &&
           x.cursor_end == y.cursor_end;
  };
  return same_straps(a.straps, b.straps) && a.seq == b.seq && a.gc == b.gc && a.crtc == b.crtc &&
         a.attr == b.attr && a.misc == b.misc && a.dac == b.dac && same_bios(a.bios, b.bios);
}

namespace {

// One name of the file: how its value is written and where it lives.
enum class Kind { hex8, hex16, decimal, codepage, path, rgb, monitor, vram };

// `at` gives an untyped pointer that store() and show() cast by `kind`, so the two must agree:
// hex8 and decimal are uint8_t, hex16 and codepage uint16_t, path and vram std::string, rgb
// emu::Rgb, monitor emu::MonitorKind. The compiler does not catch a mismatch.
struct Field {
  std::string name;
  Kind kind;
  int max = 0;          // decimal: the largest value
  bool settable = false;  // vtu-pc set may change it
  std::function<void*(MachineState&)> at;
  bool optional = false;  // files written before the name existed lack it: the default stays
};

template <typename T>
std::function<void*(MachineState&)> member(T MachineState::*m) {
  return [m](MachineState& s) -> void* { return &(s.*m); };
}

// The order of the pushes is the order of the lines in the file, and section_titles() puts a
// heading before certain names, so a new field belongs within its own section.
std::vector<Field> make_fields() {
  std::vector<Field> f;
  auto strap = [&](std::string name, Kind kind, int max, auto emu::Straps::*m) {
    f.push_back({std::move(name), kind, max, true,
                 [m](MachineState& s) -> void* { return &(s.straps.*m); }});
  };
  // Not settable: these values are saved and loaded, but apply_setting refuses them.
  auto bios = [&](std::string name, Kind kind, int max, auto emu::BiosState::*m) {
    f.push_back({std::move(name), kind, max, false,
                 [m](MachineState& s) -> void* { return &(s.bios.*m); }});
  };
  strap("id", Kind::hex8, 0, &emu::Straps::id);
  strap("memory", Kind::decimal, 3, &emu::Straps::memory);
  strap("gc18", Kind::hex8, 0, &emu::Straps::gc18);
  strap("codepage", Kind::codepage, 0, &emu::Straps::codepage);
  strap("dbcs5001", Kind::hex8, 0, &emu::Straps::dbcs_5001_al);
  strap("dbcs5001bx", Kind::hex16, 0, &emu::Straps::dbcs_5001_bx);
  strap("dbcs4b80", Kind::hex8, 0, &emu::Straps::dbcs_4b80_al);
  strap("int7a", Kind::hex8, 0, &emu::Straps::int7a_al);
  strap("program", Kind::path, 0, &emu::Straps::program);
  strap("monitor", Kind::monitor, 0, &emu::Straps::monitor);
  // Applies to the field pushed last, so it must stay directly after the monitor line.
  f.back().optional = true;
  bios("mode", Kind::hex16, 0, &emu::BiosState::mode);
  bios("columns", Kind::decimal, 255, &emu::BiosState::columns);
  bios("rows", Kind::decimal, 255, &emu::BiosState::rows);
  bios("char_height", Kind::decimal, 255, &emu::BiosState::char_height);
  bios("page", Kind::decimal, 7, &emu::BiosState::page);
  bios("cursor_col", Kind::decimal, 255, &emu::BiosState::cursor_col);
  bios("cursor_row", Kind::decimal, 255, &emu::BiosState::cursor_row);
  bios("cursor_start", Kind::hex8, 0, &emu::BiosState::cursor_start);
  bios("cursor_end", Kind::hex8, 0, &emu::BiosState::cursor_end);
  f.push_back({"misc", Kind::hex8, 0, true, member(&MachineState::misc)});
  // One field for each register, numbered in two hex digits: i = 18 of gc is "gc.12". The lambda
  // captures i by value, as it runs long after the loop has ended.
  auto block = [&](const char* prefix, int count, auto MachineState::*m) {
    for (int i = 0; i < count; ++i)
      f.push_back({std::string(prefix) + "." + base::hex(i, 2), Kind::hex8, 0, true,
                   [m, i](MachineState& s) -> void* { return &(s.*m)[i]; }});
  };
  block("seq", SEQ_REGISTERS, &MachineState::seq);
  block("gc", GC_REGISTERS, &MachineState::gc);
  block("crtc", CRTC_REGISTERS, &MachineState::crtc);
  block("attr", ATTR_REGISTERS, &MachineState::attr);
  for (int i = 0; i < DAC_ENTRIES; ++i)
    f.push_back({"dac." + base::hex(i, 2), Kind::rgb, 0, false,
                 [i](MachineState& s) -> void* { return &s.dac[i]; }});
  f.push_back({"vram", Kind::vram, 0, false, member(&MachineState::vram_file), true});
  return f;
}

// Built on first use and not changed afterwards, so references to its fields and the positions in
// field_index() stay valid.
const std::vector<Field>& fields() {
  static const std::vector<Field> all = make_fields();
  return all;
}

const std::map<std::string, size_t>& field_index() {
  static const std::map<std::string, size_t> index = [] {
    std::map<std::string, size_t> m;
    for (size_t i = 0; i < fields().size(); ++i) m[fields()[i].name] = i;
    return m;
  }();
  return index;
}

// Names are matched without regard to case: "GC.1a" is "gc.1A".
std::string normal_name(std::string_view name) {
  std::string n(name);
  size_t dot = n.find('.');
  for (size_t i = 0; i < n.size(); ++i) {
    // Capitals after the dot match the digits base::hex puts into the table's names: "DAC.0f"
    // becomes "dac.0F". A name with no dot goes wholly to lower case, "MODE" to "mode".
    n[i] = dot != std::string::npos && i > dot ? base::ascii_upper(n[i]) : base::ascii_lower(n[i]);
  }
  return n;
}

// Blanks off both ends, and the CR of a line that ended in CR LF.
std::string_view trim(std::string_view s) { return base::trim_back(base::trim_front(s), " \t\r"); }

// Fewer digits than the maximum are accepted, so "F" is 0x0F. The limit on digits also keeps the
// value within the field: two digits fit a byte and four a word, so store() can narrow without
// loss.
bool parse_hex(std::string_view s, size_t max_digits, uint32_t* v) {
  if (s.empty() || s.size() > max_digits) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// At most six digits, 999999, so the conversion cannot overflow. Leading zeros count towards the
// six: "007" is 7, "0000007" is refused.
bool parse_decimal(std::string_view s, uint32_t max, uint32_t* v) {
  if (s.empty() || s.size() > 6) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v <= max;
}

// Stores `text` into the field; on a bad value returns what was expected.
bool store(const Field& f, std::string_view text, MachineState& s, std::string* expected) {
  // The field is written only after its text has passed the check. *expected is filled in before
  // that, so it means something only when the result is false.
  void* p = f.at(s);
  uint32_t v = 0;
  switch (f.kind) {
    case Kind::hex8:
      *expected = "a hex byte 00-FF";
      if (!parse_hex(text, 2, &v)) return false;
      *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
      return true;
    case Kind::hex16:
      *expected = "a hex word 0000-FFFF";
      if (!parse_hex(text, 4, &v)) return false;
      *static_cast<uint16_t*>(p) = static_cast<uint16_t>(v);
      return true;
    case Kind::decimal:
      *expected = "a number 0-" + std::to_string(f.max);
      if (!parse_decimal(text, static_cast<uint32_t>(f.max), &v)) return false;
      *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
      return true;
    case Kind::codepage:
      *expected = "437 or 932";
      if (text != "437" && text != "932") return false;
      *static_cast<uint16_t*>(p) = text == "437" ? 437 : 932;
      return true;
    case Kind::path:
      *expected = "a DOS path of printable characters";
      if (text.empty() || text.size() > 127) return false;
      // Only 0x20 to 0x7E pass, so a path cannot hold a line end that would split its line in the
      // state file.
      if (!std::all_of(text.begin(), text.end(), [](char c) {
            auto u = static_cast<unsigned char>(c);
            return u >= 0x20 && u < 0x7F;
          }))
        return false;
      *static_cast<std::string*>(p) = std::string(text);
      return true;
    case Kind::rgb:
      *expected = "six hex digits RRGGBB";
      // All six digits are required here. "FF8000" gives v = 0xFF8000: the shift by 16 leaves FF,
      // the shift by 8 cut to a byte gives 80, and the low byte is 00.
      if (text.size() != 6 || !parse_hex(text, 6, &v)) return false;
      *static_cast<emu::Rgb*>(p) = emu::Rgb{static_cast<uint8_t>(v >> 16),
                                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
      return true;
    case Kind::vram:
      *expected = "a file name vram.N.bin";
      if (!is_vram_file_name(text)) return false;
      *static_cast<std::string*>(p) = std::string(text);
      return true;
    case Kind::monitor: {
      *expected = "one of";
      for (const emu::MonitorModel& m : emu::monitor_models) *expected += std::string(" ") + m.name;
      std::optional<emu::MonitorKind> kind = emu::monitor_kind_named(text);
      if (!kind) return false;
      *static_cast<emu::MonitorKind*>(p) = *kind;
      return true;
    }
  }
  return false;
}

std::string show(const Field& f, MachineState& s) {
  void* p = f.at(s);
  switch (f.kind) {
    case Kind::hex8:
      return base::hex(*static_cast<uint8_t*>(p), 2);
    case Kind::hex16:
      return base::hex(*static_cast<uint16_t*>(p), 4);
    case Kind::decimal:
      return std::to_string(*static_cast<uint8_t*>(p));
    case Kind::codepage:
      return std::to_string(*static_cast<uint16_t*>(p));
    case Kind::path:
      return *static_cast<std::string*>(p);
    case Kind::rgb: {
      auto c = *static_cast<emu::Rgb*>(p);
      // The reverse of the split in store(): 12, 34 and 56 join to 0x123456.
      return base::hex(unsigned(c.r) << 16 | unsigned(c.g) << 8 | c.b, 6);
    }
    case Kind::monitor:
      return emu::monitor_model(*static_cast<emu::MonitorKind*>(p)).name;
    case Kind::vram:
      return *static_cast<std::string*>(p);
  }
  return {};
}


}  // namespace

bool is_vram_file_name(std::string_view name) {
  if (!name.starts_with("vram.") || !name.ends_with(".bin")) return false;
  // Nine characters are the fixed "vram." and ".bin", so "vram.7.bin", ten long, leaves "7". In
  // "vram.bin" the two share a dot and the length wraps round; substr then just stops at the end
  // of the name, and the size test below refuses it.
  std::string_view digits = name.substr(5, name.size() - 9);
  return name.size() > 9 && digits.size() <= 12 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_machine_state(std::string_view text, MachineState* out, std::string* error) {
  const auto& all = fields();
  // Holds the line on which each field was given; lines count from 1, so 0 means not seen yet.
  std::vector<int> seen_on(all.size(), 0);
  MachineState state;
  int line_no = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline, and a newline at the very end adds no empty line after
    // it.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_no;
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    std::string_view body = trim(line);
    if (body.empty() || body.front() == '#') continue;
    // The first '=' divides the line, so a value may contain more of them. Likewise '#' starts a
    // comment only at the front of a line.
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) return fail("expected NAME=VALUE, found " + quoted_text(body));
    std::string_view name = trim(body.substr(0, eq));
    std::string_view value = trim(body.substr(eq + 1));
    auto it = field_index().find(normal_name(name));
    if (it == field_index().end()) return fail("unknown name " + quoted_text(name));
    const Field& f = all[it->second];
    if (seen_on[it->second])
      return fail(f.name + " is given twice (first on line " + std::to_string(seen_on[it->second]) + ")");
    seen_on[it->second] = line_no;
    std::string expected;
    if (!store(f, value, state, &expected))
      return fail("bad value " + quoted_text(value) + " for " + f.name + ": expected " + expected);
  }
  // Names the first missing field in table order; an empty file thus reports "id". An optional
  // field that is missing keeps the value MachineState starts with.
  for (size_t i = 0; i < all.size(); ++i) {
    if (!seen_on[i] && !all[i].optional) {
      *error = "end of file: " + all[i].name + " is missing (the file is cut short?)";
      return false;
    }
  }
  *out = state;
  return true;
}

namespace {

// The title of the section that starts before each field ("" none), worked
// out once: a commit at every wait of the program writes the text often.
const std::vector<const char*>& section_titles() {
  // Runs parallel to fields(), one entry at the same position. The headings are tied to names, so
  // renaming one of these five fields loses its heading.
  static const std::vector<const char*> titles = [] {
    std::vector<const char*> t;
    for (const Field& f : fields()) {
      t.push_back(f.name == "id"       ? "straps: what the machine is built with (memory 0-3, codepage decimal, monitor by name)"
                  : f.name == "mode"   ? "video BIOS: mode, screen size and cursor (sizes decimal)"
                  : f.name == "misc"   ? "registers"
                  : f.name == "dac.00" ? "DAC: RRGGBB, 8 bits a component"
                  : f.name == "vram"   ? "video memory: the file of this directory that holds it"
                                       : "");
    }
    return t;
  }();
  return titles;
}

using base::append_hex;

// show() into *out, the hex kinds without a string of their own.
void append_shown(const Field& f, MachineState& s, std::string* out) {
  // The three hex kinds are written out here a second time and must give the same text as show();
  // the other kinds go through it.
  void* p = f.at(s);
  switch (f.kind) {
    case Kind::hex8:
      append_hex(out, *static_cast<uint8_t*>(p), 2);
      return;
    case Kind::hex16:
      append_hex(out, *static_cast<uint16_t*>(p), 4);
      return;
    case Kind::rgb: {
      const auto c = *static_cast<emu::Rgb*>(p);
      append_hex(out, unsigned(c.r) << 16 | unsigned(c.g) << 8 | c.b, 6);
      return;
    }
    default:
      *out += show(f, s);
  }
}

}  // namespace

std::string format_machine_state(const MachineState& state) {
  // Field::at takes a state it could change, so the const argument is copied first.
  MachineState s = state;
  std::string out =
      "# vtu machine state\n"
      "# Written after every run; read before the next. Hex values unless noted.\n";
  out.reserve(32768);
  const std::vector<Field>& all = fields();
  const std::vector<const char*>& titles = section_titles();
  for (size_t i = 0; i < all.size(); ++i) {
    const Field& f = all[i];
    // An empty name is left out, heading and all: store() would refuse "vram=" on the next read,
    // while a missing line is allowed.
    if (f.kind == Kind::vram && s.vram_file.empty()) continue;
    if (*titles[i]) {
      out += "\n# ";
      out += titles[i];
      out += '\n';
    }
    out += f.name;
    out += '=';
    append_shown(f, s, &out);
    out += '\n';
  }
  return out;
}

// Takes registers, palette, straps and BIOS state only. The contents of video memory are not part
// of it, and vram_file is not set here; save_machine passes the memory along separately.
MachineState capture_machine_state(emu::Machine& machine) {
  MachineState s;
  s.straps = machine.straps();
  emu::Q5820& vga = machine.vga();
  using B = emu::Q5820::Block;
  for (int i = 0; i < SEQ_REGISTERS; ++i) s.seq[i] = vga.reg(B::seq, static_cast<uint8_t>(i));
  for (int i = 0; i < GC_REGISTERS; ++i) s.gc[i] = vga.reg(B::gc, static_cast<uint8_t>(i));
  for (int i = 0; i < CRTC_REGISTERS; ++i) s.crtc[i] = vga.reg(B::crtc, static_cast<uint8_t>(i));
  for (int i = 0; i < ATTR_REGISTERS; ++i) s.attr[i] = vga.reg(B::attr, static_cast<uint8_t>(i));
  s.misc = vga.misc();
  for (int i = 0; i < DAC_ENTRIES; ++i) s.dac[i] = vga.dac(i);
  s.bios = machine.bios().state();
  return s;
}

// Overwrites what the power-on in load_machine left in the device. It does not touch the video
// memory, which load_machine puts in afterwards.
void apply_machine_state(const MachineState& s, emu::Machine& machine) {
  machine.straps() = s.straps;
  emu::Q5820& vga = machine.vga();
  using B = emu::Q5820::Block;
  for (int i = 0; i < SEQ_REGISTERS; ++i) vga.set_reg(B::seq, static_cast<uint8_t>(i), s.seq[i]);
  for (int i = 0; i < GC_REGISTERS; ++i) vga.set_reg(B::gc, static_cast<uint8_t>(i), s.gc[i]);
  for (int i = 0; i < CRTC_REGISTERS; ++i) vga.set_reg(B::crtc, static_cast<uint8_t>(i), s.crtc[i]);
  for (int i = 0; i < ATTR_REGISTERS; ++i) vga.set_reg(B::attr, static_cast<uint8_t>(i), s.attr[i]);
  vga.set_misc(s.misc);
  for (int i = 0; i < DAC_ENTRIES; ++i) vga.set_dac(i, s.dac[i]);
  machine.bios().set_state(s.bios);
}

// Two straps carry a register with them. With gc.12 at F1, memory=2 clears the low two bits to F0
// and sets them to F2. The reverse does not hold: setting gc.12 leaves the strap alone. A new
// memory code also changes the length read_machine_files expects of vram.bin, so the caller has to
// store video memory of that size with it.
bool apply_setting(std::string_view setting, MachineState* state, std::string* error) {
  size_t eq = setting.find('=');
  if (eq == std::string_view::npos) {
    *error = "expected NAME=VALUE, found " + quoted_text(setting);
    return false;
  }
  std::string_view name = setting.substr(0, eq);
  std::string_view value = setting.substr(eq + 1);
  auto it = field_index().find(normal_name(name));
  // A name that exists but is not settable, such as mode or dac.00, gets the same message as an
  // unknown one. The end() test must come first, as the second half uses the iterator.
  if (it == field_index().end() || !fields()[it->second].settable) {
    *error = "unknown name " + quoted_text(name) +
             " (straps: id memory gc18 codepage dbcs5001 dbcs5001bx dbcs4b80 int7a program monitor; "
             "registers: seq.NN gc.NN crtc.NN attr.NN misc)";
    return false;
  }
  const Field& f = fields()[it->second];
  MachineState changed = *state;
  std::string expected;
  if (!store(f, value, changed, &expected)) {
    *error = "bad value " + quoted_text(value) + " for " + f.name + ": expected " + expected;
    if (f.name == "memory") *error += " (0 = 256 KB, 1 = 512 KB, 2 = 1 MB, 3 = 2 MB)";
    return false;
  }
  // The memory size is wired to GC 12h bits 0-1; the GC 18h strap is its
  // power-on value and takes effect at once.
  if (f.name == "memory")
    changed.gc[0x12] = static_cast<uint8_t>((changed.gc[0x12] & ~0x03) | (changed.straps.memory & 0x03));
  // gc18=5A sets both the strap and the register, while gc.18=5A changes the register alone.
  if (f.name == "gc18") changed.gc[0x18] = changed.straps.gc18;
  *state = changed;
  return true;
}

}  // namespace host
