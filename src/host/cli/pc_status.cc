// The status of a machine, as `vtu-pc status` prints it.
#include "host/cli/pc_status.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "base/text.h"
#include "emu/monitor.h"
#include "emu/ports.h"
#include "emu/q5820.h"
#include "host/core/json_text.h"
#include "host/core/monitor_text.h"
#include "host/outputs/png.h"

namespace host {

namespace {

// Callers pass the upper four bits of GC 12h, so 0 to 15 can arrive while only eight names exist.
// A register of 50h gives type 5, "VESA"; 8 to 15 give "not defined".
const char* monitor_type_name(int type) {
  static const char* const kNames[] = {"not set",        "VGA",  "8514",          "Multi_Scan",
                                       "Multifrequency", "VESA", "Extended VESA", "Advanced"};
  return type >= 0 && type <= 7 ? kNames[type] : "not defined";
}

// The refresh choice of each extended resolution, as GC 13h holds it.
struct RefreshField {
  // The name also serves as the key of the choice in the JSON form, so changing it changes that
  // output.
  const char* name;
  const char* resolution;
  // The lowest bit of the two-bit field within the register.
  int shift;
  // Indexed by the field's value; nullptr marks a value without a meaning. The field's fourth
  // value, 3, has no slot at all.
  const char* values[3];
};
// The shifts 4, 2, 0 and 6 split the byte into four fields that do not overlap. Rows stand in the
// order they are printed, which is not the order of the bits.
constexpr RefreshField kRefreshFields[] = {
    {"x1", "640x480", 4, {"60 Hz", "72 Hz", nullptr}},
    {"x2", "800x600", 2, {"56 Hz", "60 Hz", "72 Hz"}},
    {"x3", "1024x768", 0, {"87 Hz interlaced", "60 Hz", "72 Hz"}},
    {"x4", "1280x1024", 6, {"85 Hz interlaced", "60 Hz", nullptr}},
};

// With GC 13h = 94h, x1 holds 1 (72 Hz), x2 holds 1 (60 Hz), x3 holds 0 (87 Hz interlaced), and x4
// holds 2, which has no rate and reads "not defined (2)".
std::string refresh_text(const RefreshField& f, uint8_t gc13) {
  int v = (gc13 >> f.shift) & 3;
  // The test must come before the lookup, because a value of 3 would index past the end of the
  // array.
  const char* t = v < 3 ? f.values[v] : nullptr;
  return t ? t : "not defined (" + std::to_string(v) + ")";
}

using base::hex;

// Prints the listed registers in the order given, under a title padded to six columns.
void print_registers(std::FILE* out, const char* title, emu::Q5820& vga, emu::Q5820::Block block,
                     std::initializer_list<int> indices) {
  std::fprintf(out, "%-6s", title);
  int n = 0;
  for (int i : indices) {
    // Starts a new line after every twelve registers, indented by the title's width. Testing n
    // first keeps a break from coming before the first register. The 29 CRTC registers take lines
    // of 12, 12 and 5.
    if (n && n % 12 == 0) std::fprintf(out, "\n%-6s", "");
    std::fprintf(out, " %02X=%02X", i, vga.reg(block, static_cast<uint8_t>(i)));
    ++n;
  }
  std::fprintf(out, "\n");
}

// The 256 registers of a block by their hex index: {"00":"3F",...}.
std::string registers_json(emu::Q5820& vga, emu::Q5820::Block b) {
  std::string j = "{";
  for (int i = 0; i < 256; ++i) {
    if (i) j += ",";
    j += "\"" + hex(static_cast<unsigned>(i), 2) + "\":\"" + hex(vga.reg(b, static_cast<uint8_t>(i)), 2) + "\"";
  }
  return j + "}";
}

// The same registers as numbers, indexed by register: .gc_values[18] is GC 12h.
std::string register_values_json(emu::Q5820& vga, emu::Q5820::Block b) {
  // The place in the array is the register's index, so all 256 must be written, in order and
  // without gaps.
  std::string j = "[";
  for (int i = 0; i < 256; ++i) j += (i ? "," : "") + std::to_string(vga.reg(b, static_cast<uint8_t>(i)));
  return j + "]";
}

// The result starts with a comma, so it can only follow another member of an object. The name goes
// in unescaped and must need no escaping.
std::string json_number(const char* name, unsigned v) { return std::string(",\"") + name + "\":" + std::to_string(v); }

// The hex straps appear twice, as text with a fixed number of digits and again as plain numbers
// under names ending in "_value"; memory and codepage are numbers only. The program and monitor
// names are free text and so go through json_string.
std::string straps_json(const emu::Straps& s) {
  return "{\"id\":\"" + hex(s.id, 2) + "\",\"memory\":" + std::to_string(s.memory) + ",\"gc18\":\"" + hex(s.gc18, 2) +
         "\",\"codepage\":" + std::to_string(s.codepage) + ",\"dbcs5001\":\"" + hex(s.dbcs_5001_al, 2) +
         "\",\"dbcs5001bx\":\"" + hex(s.dbcs_5001_bx, 4) + "\",\"dbcs4b80\":\"" + hex(s.dbcs_4b80_al, 2) +
         "\",\"int7a\":\"" + hex(s.int7a_al, 2) + "\",\"program\":" + json_string(s.program) +
         ",\"monitor\":" + json_string(s.monitor_on_cable().name()) + json_number("id_value", s.id) +
         json_number("gc18_value", s.gc18) + json_number("dbcs5001_value", s.dbcs_5001_al) +
         json_number("dbcs5001bx_value", s.dbcs_5001_bx) + json_number("dbcs4b80_value", s.dbcs_4b80_al) +
         json_number("int7a_value", s.int7a_al) + "}";
}

std::string refresh_json(uint8_t gc13) {
  std::string j = "{";
  bool first = true;
  for (const RefreshField& f : kRefreshFields) {
    // The raw two-bit value stands beside the rate in words, so a reader can tell the choices
    // apart without parsing the text. For GC 13h = 94h, x1 gets value 1 and rate "72 Hz".
    j += std::string(first ? "" : ",") + "\"" + f.name + "\":{\"resolution\":\"" + f.resolution +
         "\",\"value\":" + std::to_string((gc13 >> f.shift) & 3) + ",\"rate\":" + json_string(refresh_text(f, gc13)) +
         "}";
    first = false;
  }
  return j + "}";
}

// The picture's size and the signal's timing, and the monitor's verdict.
std::string frame_json(const emu::Frame& frame) {
  // What is returned is not an object but a run of members starting with a comma, to be appended
  // to an object that already has one.
  const emu::MonitorTiming& t = frame.timing;
  char timing[300];
  std::snprintf(timing, sizeof timing,
                ",\"timing\":{\"width\":%d,\"height\":%d,\"pixel_clock_mhz\":%.3f,"
                "\"horizontal_khz\":%.3f,\"vertical_hz\":%.3f,\"interlaced\":%s}",
                frame.width, frame.height, t.pixel_clock_mhz, t.horizontal_khz, t.vertical_hz,
                t.interlaced ? "true" : "false");
  // The monitor's own object, with its verdict on this signal.
  std::string monitor = monitor_json(monitor_of(frame));
  // Takes off the closing brace so that in_range and why can be added inside the monitor's object;
  // the last "}" below closes it again. This relies on monitor_json ending in exactly that brace
  // and having at least one member before it.
  monitor.pop_back();
  const std::string why = refusal_reason(monitor_of(frame), t);
  return std::string(timing) + ",\"monitor\":" + monitor + ",\"in_range\":" + (frame.in_range ? "true" : "false") +
         ",\"why\":" + (why.empty() ? "null" : json_string(why)) + "}";
}

}  // namespace

// What readers say of a machine a run holds.
std::string in_use_text(const Holder& h) { return "in use by " + h.describe() + "; state as of its last wait"; }

// Labels fill 13 columns, and lines that continue an entry are indented by the same 13 so that the
// values line up.
void print_status(std::FILE* out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder) {
  emu::Q5820& vga = m.vga();
  using B = emu::Q5820::Block;
  const emu::Straps& s = m.straps();
  const uint8_t gc12 = vga.reg(B::kGc, emu::gc::kConfig), gc13 = vga.reg(B::kGc, emu::gc::kRefresh);
  // The upper four bits are the Monitor Type; the whole byte is printed next to it.
  const int type = gc12 >> 4;
  std::fprintf(out, "Machine      %s\n", dir.root.c_str());
  if (holder) std::fprintf(out, "             %s\n", in_use_text(*holder).c_str());
  std::fprintf(out, "Straps       id=%02X memory=%d (%zu KB) gc18=%02X codepage=%d\n", s.id, s.memory,
               installed_vram(s.memory) / 1024, s.gc18, s.codepage);
  std::fprintf(out, "             dbcs5001=%02X dbcs5001bx=%04X dbcs4b80=%02X int7a=%02X\n", s.dbcs_5001_al,
               s.dbcs_5001_bx, s.dbcs_4b80_al, s.int7a_al);
  // One monitor serves the strap line, the verdict on the timing and the check of its EDID below,
  // so these cannot disagree about which monitor is meant.
  const emu::Monitor monitor = s.monitor_on_cable();
  const std::string monitor_strap = monitor.edid() ? "edid (" + std::string(monitor.name()) + ")" : monitor.name();
  std::fprintf(out, "             program=%s monitor=%s\n", s.program.c_str(), monitor_strap.c_str());
  std::fprintf(out, "Mode         %s\n", mode_name(m.bios().state().mode).c_str());
  std::fprintf(out, "Misc Output  %02X\n", vga.misc());
  std::fprintf(out, "Monitor Type %d %s (GC 12h = %02Xh)\n", type, monitor_type_name(type), gc12);
  std::fprintf(out, "Refresh      GC 13h = %02Xh\n", gc13);
  for (const RefreshField& f : kRefreshFields)
    std::fprintf(out, "  %s %-9s  %s\n", f.name, f.resolution, refresh_text(f, gc13).c_str());
  // Rendered once, so the size, the timing and the range verdict describe the same frame.
  const emu::Frame frame = m.render();
  const emu::MonitorTiming& t = frame.timing;
  std::fprintf(out, "Resolution   %dx%d%s\n", frame.width, frame.height, t.interlaced ? " interlaced" : "");
  std::fprintf(out, "Timing       %.3f MHz pixel clock, %.2f kHz horizontal, %.2f Hz vertical%s\n", t.pixel_clock_mhz,
               t.horizontal_khz, t.vertical_hz, t.interlaced ? ", interlaced" : "");
  const std::string why = refusal_reason(monitor, t);
  // The strings built inside the call live until fprintf returns, which keeps the c_str() pointers
  // valid. An empty reason drops its parentheses as well.
  std::fprintf(out, "Monitor      %s (%s): %s%s\n", monitor.name(), monitor.describe_ranges().c_str(),
               frame.in_range ? "in range" : emu::out_of_range_notice(t).c_str(),
               why.empty() ? "" : (" (" + why + ")").c_str());
  // The EDID is tested before it is dereferenced, and a monitor whose EDID has no conflicts adds
  // no line.
  if (monitor.edid())
    if (const std::string conflicts = conflicts_text(*monitor.edid()); !conflicts.empty())
      std::fprintf(out, "             its ranges leave out timings it lists itself: %s; judged by its ranges\n",
                   conflicts.c_str());
  // The text shows only chosen registers; the JSON form lists all 256 of each block.
  print_registers(out, "GC", vga, B::kGc, {0xFF, 0x0A, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
  print_registers(out, "CRTC", vga, B::kCrtc,
                  {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                   0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x81, 0x82, 0x83, 0xFF});
}

// Gathers the whole object in one string and writes it in one go, with the only line end after the
// closing brace.
void print_status_json(std::FILE* out, const MachineDir& dir, emu::Machine& m, const std::optional<Holder>& holder) {
  emu::Q5820& vga = m.vga();
  using B = emu::Q5820::Block;
  const uint8_t gc12 = vga.reg(B::kGc, emu::gc::kConfig), gc13 = vga.reg(B::kGc, emu::gc::kRefresh);
  std::string j = "{";
  // The first member has no comma, and every later piece brings its own in front. A new member can
  // go anywhere below this one if it does the same.
  j += "\"machine\":" + json_string(dir.root.string());
  j += ",\"in_use\":" + (holder ? holder->json() : std::string("null"));
  j += ",\"straps\":" + straps_json(m.straps());
  j += ",\"mode\":\"" + hex(m.bios().state().mode, 2) + "\"" + json_number("mode_value", m.bios().state().mode);
  j += ",\"misc\":\"" + hex(vga.misc(), 2) + "\"" + json_number("misc_value", vga.misc());
  j += ",\"monitor_type\":{\"number\":" + std::to_string(gc12 >> 4) +
       ",\"name\":" + json_string(monitor_type_name(gc12 >> 4)) + "}";
  j += ",\"refresh\":" + refresh_json(gc13);
  // Appended without a key, because frame_json supplies the timing and monitor members itself.
  j += frame_json(m.render());
  j += ",\"gc\":" + registers_json(vga, B::kGc) + ",\"gc_values\":" + register_values_json(vga, B::kGc);
  j += ",\"crtc\":" + registers_json(vga, B::kCrtc) + ",\"crtc_values\":" + register_values_json(vga, B::kCrtc);
  j += "}\n";
  std::fputs(j.c_str(), out);
}

}  // namespace host
