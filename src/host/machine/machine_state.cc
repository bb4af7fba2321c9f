/*
 * Turns the state of a machine into the text of machine.txt and back, and changes single settings
 * in it. One table of fields drives the parser, the formatter and the settings; an entry ties a
 * name to a member of MachineState through a value kind that reads and writes its text. On
 * loading, parse_machine_state fills a state and apply_machine_state puts it into a machine; on
 * saving, capture_machine_state and format_machine_state go the other way. Video memory is
 * represented here by its file name alone. Parsing and settings fill a separate state first, so a
 * failure leaves the caller's as it was.
 */
#include "host/machine/machine_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/text.h"
#include "emu/edid.h"
#include "emu/q5820.h"
#include "host/core/quote.h"

namespace host {

namespace {

// One name of the file: how its value is read and written, and into which
// member of the state (field() below ties the two by type).
struct Field {
  // Must be spelled as normal_name() returns it: a lookup normalises the name it is given, not
  // this one.
  std::string name;
  bool settable = false;  // vtu-pc set may change it
  bool optional = false;  // files written before the name existed lack it: the default stays
  // Stores `text` into the member of `s`; on a bad value returns false (the
  // member as it was) with what was expected.
  std::function<bool(std::string_view text, MachineState& s, std::string* expected)> store;
  // The member's value in `s` as the file writes it, appended to *out.
  std::function<void(const MachineState& s, std::string* out)> append;
  bool (*left_out)(const MachineState& s) = nullptr;  // true: the name is not written
};

// Names are matched without regard to case: "GC.1a" is "gc.1A".
std::string normal_name(std::string_view name) {
  std::string n(name);
  size_t dot = n.find('.');
  for (size_t i = 0; i < n.size(); ++i) {
    // A name without a dot goes to lower case as a whole ("MISC" is "misc"); with one, what
    // follows the first dot is a hex index and goes to upper case.
    n[i] = dot != std::string::npos && i > dot ? base::ascii_upper(n[i]) : base::ascii_lower(n[i]);
  }
  return n;
}

// Blanks off both ends, and the CR of a line that ended in CR LF.
std::string_view trim_line(std::string_view s) { return base::trim_back(base::trim_front(s), " \t\r"); }

// Takes one to `max_digits` digits, so "5" reads as "05". Signs, blanks and a 0x prefix are
// refused. Callers ask for at most 6 digits, which 32 bits hold.
bool parse_hex(std::string_view s, size_t max_digits, uint32_t* v) {
  if (s.empty() || s.size() > max_digits) return false;
  // isxdigit is undefined for negative values, which a plain char above 7Fh can be; hence the
  // cast.
  if (!std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Six digits cannot overflow 32 bits. Leading zeros count towards the six. *v is already
// overwritten when the value turns out to be above `max`, so callers pass a local and copy it on
// success.
bool parse_decimal(std::string_view s, uint32_t max, uint32_t* v) {
  if (s.empty() || s.size() > 6) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v <= max;
}

using base::append_hex;

// The kinds of value of the file. Each names the member type that holds it
// (Value), reads a text into it (the member stays as it was on a bad text,
// and *expected says what was wanted) and writes it back.
template <typename T, int kDigits>
struct Hex {
  using Value = T;
  // *expected is filled before the parse, on success too; it means something just when this
  // returns false. The digit limit keeps the value within T, so the cast loses nothing.
  bool read(std::string_view text, T* v, std::string* expected) const {
    *expected = kDigits == 2 ? "a hex byte 00-FF" : "a hex word 0000-FFFF";
    uint32_t x = 0;
    if (!parse_hex(text, kDigits, &x)) return false;
    *v = static_cast<T>(x);
    return true;
  }
  void write(T v, std::string* out) const { append_hex(out, v, kDigits); }
};
using Hex8 = Hex<uint8_t, 2>;
using Hex16 = Hex<uint16_t, 4>;

// The value goes into a byte, so `max` must not exceed 255.
struct Decimal {
  using Value = uint8_t;
  int max;
  bool read(std::string_view text, uint8_t* v, std::string* expected) const {
    *expected = "a number 0-" + std::to_string(max);
    uint32_t x = 0;
    if (!parse_decimal(text, static_cast<uint32_t>(max), &x)) return false;
    *v = static_cast<uint8_t>(x);
    return true;
  }
  void write(uint8_t v, std::string* out) const { *out += std::to_string(v); }
};

struct Codepage {
  using Value = uint16_t;
  bool read(std::string_view text, uint16_t* v, std::string* expected) const {
    *expected = "437 or 932";
    // Compared as text, so "0437" is refused though it is the same number.
    if (text != "437" && text != "932") return false;
    *v = text == "437" ? 437 : 932;
    return true;
  }
  void write(uint16_t v, std::string* out) const { *out += std::to_string(v); }
};

struct DosPath {
  using Value = std::string;
  // The path is written to the file without quotes or escapes. A line end inside it would split
  // the line, which is one reason control characters are refused.
  bool read(std::string_view text, std::string* v, std::string* expected) const {
    *expected = "a DOS path of printable characters";
    if (text.empty() || text.size() > 127) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) {
          auto u = static_cast<unsigned char>(c);
          return u >= 0x20 && u < 0x7F;
        }))
      return false;
    *v = std::string(text);
    return true;
  }
  void write(const std::string& v, std::string* out) const { *out += v; }
};

struct RgbHex {
  using Value = emu::Rgb;
  bool read(std::string_view text, emu::Rgb* v, std::string* expected) const {
    *expected = "six hex digits RRGGBB";
    uint32_t x = 0;
    // The length is checked here because parse_hex also takes fewer digits. FF8000 gives red FFh,
    // green 80h and blue 00h.
    if (text.size() != 6 || !parse_hex(text, 6, &x)) return false;
    *v = emu::Rgb{static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)};
    return true;
  }
  void write(emu::Rgb c, std::string* out) const { append_hex(out, unsigned(c.r) << 16 | unsigned(c.g) << 8 | c.b, 6); }
};

struct MonitorName {
  using Value = emu::MonitorKind;
  bool read(std::string_view text, emu::MonitorKind* v, std::string* expected) const {
    *expected = "one of";
    // The names come from the model table, so a model added there appears in the message by
    // itself.
    for (const emu::MonitorModel& m : emu::kMonitorModels) *expected += std::string(" ") + m.name;
    std::optional<emu::MonitorKind> kind = emu::monitor_kind_named(text);
    if (!kind) return false;
    *v = *kind;
    return true;
  }
  void write(emu::MonitorKind v, std::string* out) const { *out += emu::monitor_model(v).name; }
};

// A real monitor's EDID, its bytes as hex digits on one line. What the
// reader finds wrong with a damaged copy is told as it is.
struct EdidHex {
  using Value = std::shared_ptr<const emu::Edid>;
  bool read(std::string_view text, Value* v, std::string* expected) const {
    // Parsed into an object of its own, so a bad text leaves the member alone. The member points
    // to a const EDID, which copies of the state can share.
    auto edid = std::make_shared<emu::Edid>();
    std::string why;
    if (!emu::parse_edid(text, edid.get(), &why)) {
      *expected = "an EDID in hex (the text " + why + ")";
      return false;
    }
    *v = std::move(edid);
    return true;
  }
  void write(const Value& v, std::string* out) const {
    // With no EDID there is nothing to write, and the formatter drops the whole line through
    // left_out.
    if (!v) return;
    for (char c : v->bytes) append_hex(out, static_cast<uint8_t>(c), 2);
  }
};

struct VramName {
  using Value = std::string;
  bool read(std::string_view text, std::string* v, std::string* expected) const {
    *expected = "a file name vram.N.bin";
    // A value with a folder in it, such as "../vram.1.bin", does not have this form and is
    // refused.
    if (!is_vram_file_name(text)) return false;
    *v = std::string(text);
    return true;
  }
  void write(const std::string& v, std::string* out) const { *out += v; }
};

// `at` finds the member of a state (const or not) that holds a value of
// `Kind`; a member of any other type is refused at compile time.
template <typename Kind, typename At>
concept KindOf = std::is_same_v < std::invoke_result_t<At, MachineState&>,
typename Kind::Value& > &&std::is_same_v<std::invoke_result_t<At, const MachineState&>, const typename Kind::Value&>;

// Wraps a kind and its accessor in two std::functions, so that members of different types fit one
// table. Both are captured by value, because the functions outlive this call.
template <typename Kind, typename At>
requires KindOf<Kind, At> Field field(std::string name, Kind kind, At at, bool settable) {
  Field f;
  f.name = std::move(name);
  f.settable = settable;
  f.store = [kind, at](std::string_view text, MachineState& s, std::string* expected) {
    return kind.read(text, &at(s), expected);
  };
  f.append = [kind, at](const MachineState& s, std::string* out) { kind.write(at(s), out); };
  return f;
}

// The code page is a word: a byte's kind does not fit it.
constexpr auto kCodepageAt = [](auto& s) -> auto& { return s.straps.codepage; };
static_assert(KindOf<Codepage, decltype(kCodepageAt)> && !KindOf<Hex8, decltype(kCodepageAt)>);

// The order of the entries is the order of the lines in the file. section_titles() hangs its
// titles on certain names, so an entry put in front of such a name lands under the section before
// it.
std::vector<Field> make_fields() {
  std::vector<Field> f;
  auto strap = [&](std::string name, auto kind, auto emu::Straps::*m) {
    f.push_back(field(
        std::move(name), kind, [m](auto& s) -> auto& { return s.straps.*m; }, true));
  };
  auto bios = [&](std::string name, auto kind, auto emu::BiosState::*m) {
    f.push_back(field(
        std::move(name), kind, [m](auto& s) -> auto& { return s.bios.*m; }, false));
  };
  strap("id", Hex8{}, &emu::Straps::id);
  strap("memory", Decimal{3}, &emu::Straps::memory);
  strap("gc18", Hex8{}, &emu::Straps::gc18);
  strap("codepage", Codepage{}, &emu::Straps::codepage);
  strap("dbcs5001", Hex8{}, &emu::Straps::dbcs_5001_al);
  strap("dbcs5001bx", Hex16{}, &emu::Straps::dbcs_5001_bx);
  strap("dbcs4b80", Hex8{}, &emu::Straps::dbcs_4b80_al);
  strap("int7a", Hex8{}, &emu::Straps::int7a_al);
  strap("program", DosPath{}, &emu::Straps::program);
  strap("monitor", MonitorName{}, &emu::Straps::monitor);
  // back() is the entry just added, so these lines must directly follow the call they belong to.
  f.back().optional = true;
  // A real monitor on the cable in place of the kind above; set with
  // monitor=edid:..., which vtu-pc reads (apply_setting never takes it).
  strap("monitor_edid", EdidHex{}, &emu::Straps::monitor_edid);
  // strap() marks its entries settable. With that undone, apply_setting answers "monitor_edid" as
  // an unknown name.
  f.back().settable = false;
  f.back().optional = true;
  f.back().left_out = [](const MachineState& s) { return !s.straps.monitor_edid; };
  bios("mode", Hex16{}, &emu::BiosState::mode);
  bios("columns", Decimal{255}, &emu::BiosState::columns);
  bios("rows", Decimal{255}, &emu::BiosState::rows);
  bios("char_height", Decimal{255}, &emu::BiosState::char_height);
  bios("page", Decimal{7}, &emu::BiosState::page);
  bios("cursor_col", Decimal{255}, &emu::BiosState::cursor_col);
  bios("cursor_row", Decimal{255}, &emu::BiosState::cursor_row);
  bios("cursor_start", Hex8{}, &emu::BiosState::cursor_start);
  bios("cursor_end", Hex8{}, &emu::BiosState::cursor_end);
  f.push_back(field(
      "misc", Hex8{}, [](auto& s) -> auto& { return s.misc; }, true));
  // Adds one entry per register, named by its index in two hex digits: index 18 of the block gc is
  // "gc.12". The index is captured by value, as the loop variable changes and is gone when the
  // accessor runs.
  auto block = [&](const char* prefix, int count, auto MachineValues::*m) {
    for (int i = 0; i < count; ++i)
      f.push_back(field(
          std::string(prefix) + "." + base::hex(i, 2), Hex8{}, [ m, i ](auto& s) -> auto& { return (s.*m)[i]; }, true));
  };
  block("seq", kSeqRegisters, &MachineState::seq);
  block("gc", kGcRegisters, &MachineState::gc);
  block("crtc", kCrtcRegisters, &MachineState::crtc);
  block("attr", kAttrRegisters, &MachineState::attr);
  for (int i = 0; i < kDacEntries; ++i)
    f.push_back(field(
        "dac." + base::hex(i, 2), RgbHex{}, [i](auto& s) -> auto& { return s.dac[i]; }, false));
  f.push_back(field(
      "vram", VramName{}, [](auto& s) -> auto& { return s.vram_file; }, false));
  f.back().optional = true;
  // VramName refuses an empty text, so a line with no name after the equals sign could not be read
  // back; it is left out instead.
  f.back().left_out = [](const MachineState& s) { return s.vram_file.empty(); };
  return f;
}

// Built at the first call and kept until the program ends, so references to its entries stay valid
// and positions in it can serve as keys.
const std::vector<Field>& fields() {
  static const std::vector<Field> kAll = make_fields();
  return kAll;
}

// Maps a name to its position in fields(). Names must be unique: a later entry of the same name
// would hide the earlier one, which would then count as missing in any file unless it is optional.
const std::map<std::string, size_t>& field_index() {
  static const std::map<std::string, size_t> kIndex = [] {
    std::map<std::string, size_t> m;
    for (size_t i = 0; i < fields().size(); ++i) m[fields()[i].name] = i;
    return m;
  }();
  return kIndex;
}
}  // namespace

bool is_vram_file_name(std::string_view name) {
  if (!name.starts_with("vram.") || !name.ends_with(".bin")) return false;
  // The fixed parts take 5 + 4 = 9 characters: "vram.0001.bin" leaves "0001". "vram.bin" gets this
  // far too, since both parts share its dot. Its size less 9 wraps to a huge count, which substr
  // cuts to the end of the text, and the size test below refuses the name.
  std::string_view digits = name.substr(5, name.size() - 9);
  return name.size() > 9 && digits.size() <= 12 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lines may come in any order. The first fault ends the reading with its message, and *out is
// assigned just after the last check has passed.
bool parse_machine_state(std::string_view text, MachineState* out, std::string* error) {
  const auto& all = fields();
  // For each field the line that gave it, 0 for none yet; lines count from 1, so 0 is free for
  // that.
  std::vector<int> seen_on(all.size(), 0);
  MachineState state;
  int line_no = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    // A last line without a line end gives npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so messages give the line an editor
    // shows.
    ++line_no;
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    std::string_view body = trim_line(line);
    // Just a # at the start of a line makes a comment; one after a value is part of that value.
    if (body.empty() || body.front() == '#') continue;
    // The first equals sign divides the line, so a value such as the program path may contain more
    // of them.
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) return fail("expected NAME=VALUE, found " + quoted_text(body));
    std::string_view name = trim_line(body.substr(0, eq));
    std::string_view value = trim_line(body.substr(eq + 1));
    auto it = field_index().find(normal_name(name));
    if (it == field_index().end()) return fail("unknown name " + quoted_text(name));
    const Field& f = all[it->second];
    if (seen_on[it->second])
      return fail(f.name + " is given twice (first on line " + std::to_string(seen_on[it->second]) + ")");
    seen_on[it->second] = line_no;
    std::string expected;
    if (!f.store(value, state, &expected))
      return fail("bad value " + quoted_text(value) + " for " + f.name + ": expected " + expected);
  }
  // A mandatory name that is absent is an error, not a reason to use its default: otherwise a file
  // cut off among the registers would load as a partly reset machine. The first one missing in
  // table order is named.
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
  // Runs parallel to fields(), one title per entry at the same position. The formatter puts "# "
  // before a title once, so a title of two lines carries the second mark itself.
  static const std::vector<const char*> kTitles = [] {
    std::vector<const char*> t;
    for (const Field& f : fields()) {
      t.push_back(f.name == "id" ? "straps: what the machine is built with (memory 0-3, codepage decimal, monitor by\n"
                                   "# name; monitor_edid, when there, is a real monitor's EDID that takes its place)"
                  : f.name == "mode"   ? "video BIOS: mode, screen size and cursor (sizes decimal)"
                  : f.name == "misc"   ? "registers"
                  : f.name == "dac.00" ? "DAC: RRGGBB, 8 bits a component"
                  : f.name == "vram"   ? "video memory: the file of this directory that holds it"
                                       : "");
    }
    return t;
  }();
  return kTitles;
}

}  // namespace

// Writes the entries in table order, in a form parse_machine_state reads back. Titles go out as
// comments, which the parser skips.
std::string format_machine_state(const MachineState& s) {
  std::string out =
      "# vtu machine state\n"
      "# Written after every run; read before the next. Hex values unless noted.\n";
  out.reserve(32768);
  const std::vector<Field>& all = fields();
  const std::vector<const char*>& titles = section_titles();
  for (size_t i = 0; i < all.size(); ++i) {
    const Field& f = all[i];
    // Tested before the title, so the heading of the video memory section goes together with its
    // line.
    if (f.left_out && f.left_out(s)) continue;
    // Tests the first character: an empty title means that no section starts here.
    if (*titles[i]) {
      out += "\n# ";
      out += titles[i];
      out += '\n';
    }
    out += f.name;
    out += '=';
    f.append(s, &out);
    out += '\n';
  }
  return out;
}

// Leaves vram_file as a new MachineState has it, since a machine does not know the name of its
// file; whoever commits the state has to fill it in.
MachineState capture_machine_state(emu::Machine& machine) {
  MachineState s;
  s.straps = machine.straps();
  emu::Q5820& vga = machine.vga();
  using B = emu::Q5820::Block;
  for (int i = 0; i < kSeqRegisters; ++i) s.seq[i] = vga.reg(B::kSeq, static_cast<uint8_t>(i));
  for (int i = 0; i < kGcRegisters; ++i) s.gc[i] = vga.reg(B::kGc, static_cast<uint8_t>(i));
  for (int i = 0; i < kCrtcRegisters; ++i) s.crtc[i] = vga.reg(B::kCrtc, static_cast<uint8_t>(i));
  for (int i = 0; i < kAttrRegisters; ++i) s.attr[i] = vga.reg(B::kAttr, static_cast<uint8_t>(i));
  s.misc = vga.misc();
  for (int i = 0; i < kDacEntries; ++i) s.dac[i] = vga.dac(i);
  s.bios = machine.bios().state();
  return s;
}

// The counterpart of capture_machine_state, group for group. A group added to one must be added to
// the other, or its values are lost between runs. Video memory and vram_file are not touched here.
void apply_machine_state(const MachineState& s, emu::Machine& machine) {
  machine.straps() = s.straps;
  emu::Q5820& vga = machine.vga();
  using B = emu::Q5820::Block;
  for (int i = 0; i < kSeqRegisters; ++i) vga.set_reg(B::kSeq, static_cast<uint8_t>(i), s.seq[i]);
  for (int i = 0; i < kGcRegisters; ++i) vga.set_reg(B::kGc, static_cast<uint8_t>(i), s.gc[i]);
  for (int i = 0; i < kCrtcRegisters; ++i) vga.set_reg(B::kCrtc, static_cast<uint8_t>(i), s.crtc[i]);
  for (int i = 0; i < kAttrRegisters; ++i) vga.set_reg(B::kAttr, static_cast<uint8_t>(i), s.attr[i]);
  vga.set_misc(s.misc);
  for (int i = 0; i < kDacEntries; ++i) vga.set_dac(i, s.dac[i]);
  machine.bios().set_state(s.bios);
}

// Picks out settings of the form monitor=edid:SOURCE and returns SOURCE with its case kept, as it
// may be a file name: "Monitor=EDID:auto" gives "auto". Nothing after the colon gives an empty
// string, which differs from nullopt, the answer for any other setting.
std::optional<std::string> monitor_edid_source(std::string_view setting) {
  const size_t eq = setting.find('=');
  if (eq == std::string_view::npos || normal_name(setting.substr(0, eq)) != "monitor") return std::nullopt;
  const std::string_view value = setting.substr(eq + 1);
  if (value.size() < 5 || !base::equal_ignoring_case(value.substr(0, 5), "edid:")) return std::nullopt;
  return std::string(value.substr(5));
}

std::vector<std::string> setting_names() {
  std::vector<std::string> names;
  for (const Field& f : fields())
    if (f.settable) names.push_back(f.name);
  return names;
}

// Changes one field and what depends on it. Blanks around the equals sign are not trimmed here,
// unlike in the file, so "memory =2" is an unknown name.
bool apply_setting(std::string_view setting, MachineState* state, std::string* error) {
  size_t eq = setting.find('=');
  if (eq == std::string_view::npos) {
    *error = "expected NAME=VALUE, found " + quoted_text(setting);
    return false;
  }
  std::string_view name = setting.substr(0, eq);
  std::string_view value = setting.substr(eq + 1);
  auto it = field_index().find(normal_name(name));
  // A name that exists in the file but is not settable, such as "mode" or "dac.00", gets the same
  // message as one that does not exist.
  if (it == field_index().end() || !fields()[it->second].settable) {
    *error = "unknown name " + quoted_text(name) +
             " (straps: id memory gc18 codepage dbcs5001 dbcs5001bx dbcs4b80 int7a program monitor; "
             "registers: seq.NN gc.NN crtc.NN attr.NN misc)";
    return false;
  }
  const Field& f = fields()[it->second];
  // The value and its side effects are gathered in a copy and handed over together at the end.
  // With GC 12h at 73h, memory=2 sets the strap to 2 and the register to 72h.
  MachineState changed = *state;
  std::string expected;
  if (!f.store(value, changed, &expected)) {
    *error = "bad value " + quoted_text(value) + " for " + f.name + ": expected " + expected;
    if (f.name == "memory") *error += " (0 = 256 KB, 1 = 512 KB, 2 = 1 MB, 3 = 2 MB)";
    if (f.name == "monitor") *error += ", or edid:FILE, edid:auto or edid:OUTPUT for a real monitor's EDID";
    return false;
  }
  // A kind of monitor takes the place of a real one set before.
  if (f.name == "monitor") changed.straps.monitor_edid = nullptr;
  // The memory size is wired to GC 12h bits 0-1; the GC 18h strap is its
  // power-on value and takes effect at once.
  if (f.name == "memory")
    changed.gc[0x12] = static_cast<uint8_t>((changed.gc[0x12] & ~0x03) | (changed.straps.memory & 0x03));
  // The strap already holds the new value at this point. The reverse does not hold: setting gc.18
  // changes the register and leaves the strap.
  if (f.name == "gc18") changed.gc[0x18] = changed.straps.gc18;
  *state = changed;
  return true;
}

}  // namespace host
