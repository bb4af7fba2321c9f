/*
 * Measures video modes on a scratch machine and writes the result as X11 Modeline text or as one
 * JSON object. measure_modelines runs first and fills a Modelines. modelines_text and
 * modelines_json then read only that struct, so neither needs the machine again. Both take the
 * sync numbers from a mode's signal, but give the monitor its frame timing to judge. mode_word
 * stands apart and turns a typed word into a mode number.
 */
#include "host/cli/modeline.h"

#include <charconv>
#include <cstdio>

#include "base/text.h"
#include "emu/keyboard.h"
#include "host/core/json_text.h"
#include "host/core/mode_name.h"
#include "host/core/monitor_text.h"

namespace host {

namespace {

// Indexed by the Monitor Type number, 0 to 7. type_text checks the upper bound before it looks
// here, so the bound and the table must change together.
const char* const kTypeNames[] = {"not set",        "VGA",  "8514",          "Multi_Scan",
                                  "Multifrequency", "VESA", "Extended VESA", "Advanced"};

// The type is the high four bits of the register: 50h gives "5 VESA", and 90h gives "9 not
// defined".
std::string type_text(uint8_t gc12) {
  const int type = gc12 >> 4;
  return std::to_string(type) + " " + (type <= 7 ? kTypeNames[type] : "not defined");
}

// "1024x768_105h": what the picture is, and which mode.
std::string modeline_name(const harness::OfferedMode& m) {
  return std::to_string(m.frame.width) + "x" + std::to_string(m.frame.height) + "_" + mode_name(m.mode);
}

// syncs_to alone decides the verdict and refusal_reason only explains it. The reason may be empty,
// and then the text ends after the monitor's name.
std::string verdict(const Modelines& all, const harness::OfferedMode& m) {
  if (all.monitor.syncs_to(m.frame.timing)) return "in range";
  const std::string why = refusal_reason(all.monitor, m.frame.timing);
  return std::string("out of range for ") + all.monitor.name() + (why.empty() ? "" : ": " + why);
}

}  // namespace

std::optional<uint16_t> mode_word(const std::string& word) {
  std::string_view w = word;
  // Only one of the two marks is removed. "0x105h" loses its prefix, keeps the "h" and is refused
  // below.
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
    w.remove_prefix(2);
  else if (!w.empty() && (w.back() == 'h' || w.back() == 'H'))
    w.remove_suffix(1);
  // At most three digits, so the largest value is FFFh and the cast to uint16_t loses nothing.
  // "0105" is refused for its length.
  if (w.empty() || w.size() > 3) return std::nullopt;
  unsigned v = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), v, 16);
  // from_chars stops at the first character that is not a hex digit. Comparing the end pointer
  // refuses "10g", which would otherwise pass as 10h.
  if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return std::nullopt;
  return static_cast<uint16_t>(v);
}

Modelines measure_modelines(emu::Machine& scratch, const std::vector<uint16_t>& modes, uint8_t gc12, uint8_t gc13) {
  Modelines m;
  m.gc12 = gc12;
  m.gc13 = gc13;
  m.monitor = scratch.straps().monitor_on_cable();
  // Keys still waiting in the copy are dropped before the modes are set on it.
  scratch.keyboard().clear();
  // A failed measurement is kept as a flag. Neither writer looks at it, so a caller has to test it
  // before printing.
  m.controller_absent = !harness::measure_modes_as_set(scratch, modes, &m.modes, &m.not_offered);
  return m;
}

std::string modelines_text(const Modelines& m) {
  std::string out = "# Monitor Type " + type_text(m.gc12) + " (GC 12h = " + base::hex(m.gc12, 2) + "h" +
                    ((m.gc12 >> 4) == 0 ? ", which the program takes for Multi_Scan" : "") +
                    "), GC 13h = " + base::hex(m.gc13, 2) + "h; monitor on the cable: " + monitor_label(m.monitor) +
                    "\n";
  out += "# the signal the card sends once the program's loader has timed each mode\n";
  for (const harness::OfferedMode& mode : m.modes) {
    const emu::CardTiming& t = mode.signal;
    std::string line = emu::modeline(t, modeline_name(mode));
    line += base::formatted("  # %.2f kHz, %.2f Hz", mode.frame.timing.horizontal_khz, mode.frame.timing.vertical_hz);
    if (t.interlaced) line += " interlaced";
    // The case with both factors must come first, or a pixel stretched in both directions would be
    // reported by its width alone.
    if (t.dots_per_pixel != 1 && t.lines_per_pixel != 1)
      line += base::formatted(", a pixel %g dots by %g lines", t.dots_per_pixel, t.lines_per_pixel);
    else if (t.dots_per_pixel != 1)
      line += base::formatted(", a pixel %g dots wide", t.dots_per_pixel);
    else if (t.lines_per_pixel != 1)
      line += base::formatted(", a pixel %g lines high", t.lines_per_pixel);
    line += ", " + verdict(m, mode);
    // A signal whose numbers are out of order still gets its line, with the objection added inside
    // the trailing comment.
    if (const std::string wrong = t.out_of_order(); !wrong.empty()) line += "; not a valid Modeline: " + wrong;
    out += line + "\n";
  }
  return out;
}

std::string modelines_json(const Modelines& m) {
  std::string j = "{\"monitor_type\":{\"number\":" + std::to_string(m.gc12 >> 4) + ",\"gc12\":\"" +
                  base::hex(m.gc12, 2) + "\"},\"gc13\":\"" + base::hex(m.gc13, 2) +
                  "\",\"monitor\":" + monitor_json(m.monitor) + ",\"modes\":[";
  for (size_t i = 0; i < m.modes.size(); ++i) {
    const harness::OfferedMode& mode = m.modes[i];
    const emu::CardTiming& t = mode.signal;
    char buf[900];
    // Leaves the object open after a comma. The reason, the order problem and the Modeline are
    // appended below as strings, so their length does not count against buf.
    std::snprintf(buf, sizeof buf,
                  "{\"mode\":\"%s\",\"resolution\":%s,\"colours\":%s,\"width\":%d,\"height\":%d,"
                  "\"pixel_clock_mhz\":%.3f,\"h_display\":%d,\"h_sync_start\":%d,\"h_sync_end\":%d,\"h_total\":%d,"
                  "\"v_display\":%d,\"v_sync_start\":%d,\"v_sync_end\":%d,\"v_total\":%d,"
                  "\"h_sync\":\"%s\",\"v_sync\":\"%s\",\"interlaced\":%s,\"dots_per_pixel\":%g,"
                  "\"lines_per_pixel\":%g,\"horizontal_khz\":%.3f,\"vertical_hz\":%.3f,\"in_range\":%s,",
                  mode_name(mode.mode).c_str(), json_string(mode.resolution).c_str(), json_string(mode.colours).c_str(),
                  mode.frame.width, mode.frame.height, t.pixel_clock_mhz, t.h_display, t.h_sync_start, t.h_sync_end,
                  t.h_total, t.v_display, t.v_sync_start, t.v_sync_end, t.v_total, t.h_sync_negative ? "-" : "+",
                  t.v_sync_negative ? "-" : "+", t.interlaced ? "true" : "false", t.dots_per_pixel, t.lines_per_pixel,
                  mode.frame.timing.horizontal_khz, mode.frame.timing.vertical_hz,
                  m.monitor.syncs_to(mode.frame.timing) ? "true" : "false");
    const std::string why = refusal_reason(m.monitor, mode.frame.timing), wrong = t.out_of_order();
    // The comma goes before each element except the first. An empty text becomes null, so a
    // refusal without a reason reads as in_range false with why null.
    j += std::string(i ? "," : "") + buf + "\"why\":" + (why.empty() ? "null" : json_string(why)) +
         ",\"out_of_order\":" + (wrong.empty() ? "null" : json_string(wrong)) +
         ",\"modeline\":" + json_string(emu::modeline(t, modeline_name(mode))) + "}";
  }
  j += "],\"not_offered\":[";
  for (size_t i = 0; i < m.not_offered.size(); ++i)
    j += std::string(i ? "," : "") + "\"" + mode_name(m.not_offered[i]) + "\"";
  return j + "]}\n";
}

}  // namespace host
